// dbgauge ping: tests a logon in the monitor's connection test program (pingdb), without
// logging on in this process.
#include "tools/commands.h"
#include "tools/host/connection_test.h"
#include "tools/ping.h"
#include "tools/watch/activation.h"

#include <cstdio>
#include <memory>
#include <string>

int RunPing(host::MonitorLibrary &library, const LogonOptions &logon) {
    host::ConnectionTest test;
    std::string error;
    if (!test.Bind(library, error)) {
        std::fprintf(stderr, "ping: %s\n", error.c_str());
        return 1;
    }
    int flag = 0;
    char initError[1024] = "";
    if (library.InitMonitor(0, 0, nullptr, 0, &flag, initError, sizeof initError) != 0)
        std::fprintf(stderr, "ping: InitMonitor failed (the test runs all the same): %s\n",
                     initError);
    std::string failure;
    const bool works = test.Run(
        watch::LogonString(logon.server, logon.user, ResolvePassword(logon)), failure);
    library.TerminateMonitor();
    std::printf("%s\n", works ? "ok" : failure.c_str());
    return works ? 0 : 1;
}

namespace {

struct PingOptions {
    std::string library;
    LogonOptions logon;
};

int RunPingCommand(const PingOptions &options) {
    host::MonitorLibrary library;
    std::string error;
    if (!library.Load(options.library, error)) {
        std::fprintf(stderr, "ping: the monitor library cannot be used: %s\n", error.c_str());
        return 1;
    }
    return RunPing(library, options.logon);
}

} // namespace

void AddPingCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "ping", "test a logon in the connection test program (pingdb): prints ok or why not");
    auto options = std::make_shared<PingOptions>();
    options->library = host::DefaultLibraryPath();
    command->add_option("--library", options->library, "path of libdbgauge.so")
        ->capture_default_str();
    AddLogonOptions(*command, options->logon);
    command->callback([options] {
        const int status = RunPingCommand(*options);
        std::fflush(stdout);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}
