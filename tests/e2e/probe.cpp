// The end-to-end probe: a host program installed into P/bin that loads a libdbgauge.so
// and runs the steps named on its command line, printing one line per step:
//   cd DIR        changes the working directory: "cd rc=R"
//   load PATH     loads the library at PATH, as given (a relative path is the loader's
//                 business): "load ok" or "load failed: TEXT"
//   init [SIZE]   InitMonitor with an error buffer of SIZE bytes (default 1024):
//                 "init rc=R flag=F guard=ok|overrun text=[TEXT]"
//   terminate     "terminate rc=R"
//   client        "client=PATH" of the database client library mapped in the process
//   desc COUNTER  "desc [TEXT]": the counter's description (GetCounterDescription)
// Unless the steps begin with cd or load, P/lib/libdbgauge.so is loaded before the first
// step (with no steps at all, the probe only loads and unloads it); a later step that
// needs the library and finds none loaded loads that one too.
#include "tools/host/browse_exports.h"
#include "tools/host/install_layout.h"
#include "tools/host/library.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr char kGuard = 'X';
constexpr size_t kGuardBytes = 16;

void RunInit(host::MonitorLibrary &library, unsigned size) {
    std::vector<char> buffer(size + kGuardBytes, kGuard);
    int flag = 0;
    int rc = library.InitMonitor(0, 0, nullptr, 0, &flag, buffer.data(), size);
    bool guardKept = true;
    for (size_t i = size; i < buffer.size(); ++i)
        guardKept = guardKept && buffer[i] == kGuard;
    std::string text;
    if (size > 0)
        text.assign(buffer.data(), strnlen(buffer.data(), size));
    std::printf("init rc=%d flag=%d guard=%s terminated=%s text=[%s]\n", rc, flag,
                guardKept ? "ok" : "overrun",
                size == 0 || std::memchr(buffer.data(), '\0', size) ? "yes" : "no", text.c_str());
}

bool Load(host::MonitorLibrary &library, const std::string &path) {
    std::string error;
    if (!library.Load(path, error)) {
        std::printf("load failed: %s\n", error.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv) {
    host::MonitorLibrary library;
    const bool loadsItself =
        argc > 1 && (std::strcmp(argv[1], "cd") == 0 || std::strcmp(argv[1], "load") == 0);
    if (!loadsItself && !Load(library, host::DefaultLibraryPath()))
        return 2;
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "cd" && i + 1 < argc) {
            std::printf("cd rc=%d\n", chdir(argv[++i]));
            continue;
        }
        if (step == "load" && i + 1 < argc) {
            if (!Load(library, argv[++i]))
                return 2;
            std::printf("load ok\n");
            continue;
        }
        if (library.InitMonitor == nullptr && !Load(library, host::DefaultLibraryPath()))
            return 2;
        if (step == "init") {
            unsigned size = 1024;
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])))
                size = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            RunInit(library, size);
        } else if (step == "terminate") {
            std::printf("terminate rc=%d\n", library.TerminateMonitor());
        } else if (step == "client") {
            std::printf("client=%s\n", host::LoadedClientLibrary().c_str());
        } else if (step == "desc" && i + 1 < argc) {
            host::BrowseExports exports;
            std::string error;
            if (!exports.Bind(library, error)) {
                std::printf("bind failed: %s\n", error.c_str());
                return 2;
            }
            std::printf("desc [%s]\n", exports.Take(exports.GetCounterDescription(argv[++i])).c_str());
        } else {
            std::printf("unknown step %s\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
