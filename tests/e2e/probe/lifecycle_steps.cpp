// Lifecycle steps: which library is loaded and from where, InitMonitor and TerminateMonitor,
// and how the process ends.
#include "tests/e2e/probe/steps.h"

#include "tools/host/install_layout.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace probe {

namespace {
constexpr char kGuard = 'X';
constexpr size_t kGuardBytes = 16;
constexpr unsigned kDefaultErrorBytes = 1024;
} // namespace

// cd DIR: "cd rc=R"
void ChangeDirectory(Probe &, Cursor &args) {
    Print("cd rc=" + std::to_string(chdir(args.Next().c_str())));
}

// load PATH: loads the library at PATH as given (a relative path is the loader's
// business): "load ok", or "load failed: TEXT" and the probe ends.
void Load(Probe &probe, Cursor &args) {
    std::string error;
    probe.ForgetExports();
    if (!probe.library.Load(args.Next(), error))
        Fail("load failed: " + error);
    Print("load ok");
}

// load.default: loads P/lib/libdbgauge.so again: "load ok" or "load failed: TEXT".
void LoadDefault(Probe &probe, Cursor &) {
    probe.ForgetExports();
    if (probe.LoadDefault())
        Print("load ok");
}

static bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libdbgauge.so") != std::string::npos)
            return true;
    return false;
}

// unload: dlclose: "unload mapped=yes|no" (whether the library is still in memory).
void Unload(Probe &probe, Cursor &) {
    probe.ForgetExports();
    probe.library.Unload();
    Print(std::string("unload mapped=") + (LibraryMapped() ? "yes" : "no"));
}

// keep-loaded: forgets the library, so that the probe ends without dlclose.
void KeepLoaded(Probe &probe, Cursor &) {
    probe.ForgetExports();
    probe.library.Release();
}

// exit: ends the process with exit(0), nothing cleaned up.
void Exit(Probe &, Cursor &) { std::exit(0); }

// init: InitMonitor without a host callback: "init rc=R text=[T]"
void Init(Probe &probe, Cursor &) {
    int flag = 0;
    char text[1024] = "";
    const int rc = probe.library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text);
    Print("init rc=" + std::to_string(rc) + " text=[" + text + "]");
}

// init.guarded [SIZE]: InitMonitor with an error buffer of SIZE bytes (default 1024)
// followed by guard bytes: "init rc=R flag=F guard=ok|overrun terminated=yes|no text=[T]"
void InitGuarded(Probe &probe, Cursor &args) {
    unsigned size = kDefaultErrorBytes;
    if (args.NextIsNumber())
        size = static_cast<unsigned>(std::strtoul(args.Next().c_str(), nullptr, 10));
    std::vector<char> buffer(size + kGuardBytes, kGuard);
    int flag = 0;
    const int rc = probe.library.InitMonitor(0, 0, nullptr, 0, &flag, buffer.data(), size);
    bool guardKept = true;
    for (size_t i = size; i < buffer.size(); ++i)
        guardKept = guardKept && buffer[i] == kGuard;
    std::string text;
    if (size > 0)
        text.assign(buffer.data(), strnlen(buffer.data(), size));
    const bool terminated = size == 0 || std::memchr(buffer.data(), '\0', size) != nullptr;
    Print("init rc=" + std::to_string(rc) + " flag=" + std::to_string(flag) +
          " guard=" + (guardKept ? "ok" : "overrun") +
          " terminated=" + (terminated ? "yes" : "no") + " text=[" + text + "]");
}

// terminate: "terminate rc=R"
void Terminate(Probe &probe, Cursor &) {
    Print("terminate rc=" + std::to_string(probe.library.TerminateMonitor()));
}

// terminate.timed: "terminate rc=R ms=ELAPSED"
void TerminateTimed(Probe &probe, Cursor &) {
    const auto started = std::chrono::steady_clock::now();
    const int rc = probe.library.TerminateMonitor();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    Print("terminate rc=" + std::to_string(rc) + " ms=" + std::to_string(ms));
}

// client: "client=PATH" of the database client library mapped in the process.
void Client(Probe &, Cursor &) { Print("client=" + host::LoadedClientLibrary()); }

// sleep MS
void Sleep(Probe &, Cursor &args) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(args.Next().c_str())));
}

} // namespace probe
