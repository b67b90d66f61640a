// dbgauge ping: tests a logon in the monitor's connection test program (pingdb), without
// logging on in this process.
#include "oracle/logon_string.h"
#include "tools/commands.h"
#include "tools/help_format.h"
#include "tools/host/connection_test.h"
#include "tools/host/messages.h"
#include "tools/ping.h"

#include <cstdio>
#include <memory>
#include <string>

// The monitor is initialised only so its failure can be reported, and is terminated on every path
// after that. A ResolveLogon status other than kExitOk prints nothing and is returned as it is; a
// logon already marked tested, or a test that passes, prints ok; a failed test prints FAILED,
// flushed so it comes out before anything the reporter writes, and returns the reporter's status.
int RunPing(host::MonitorLibrary &library, const LogonOptions &options,
            const FailureReporter &reporter) {
    host::ConnectionTest test;
    std::string error;
    if (!test.Bind(library, error)) {
        std::fprintf(stderr, "ping: %s\n", error.c_str());
        return host::kExitFailed;
    }
    int flag = 0;
    char initError[1024] = "";
    if (library.InitMonitor(0, 0, nullptr, 0, &flag, initError, sizeof initError) != 0)
        std::fprintf(stderr, "ping: InitMonitor failed (the test runs all the same): %s\n",
                     initError);
    Logon logon;
    int status = ResolveLogon(options, library, reporter, logon);
    std::string failure;
    if (status == host::kExitOk && !logon.tested &&
        !test.Run(LogonStringOf(logon.user, logon.server, logon.password), failure)) {
        std::printf("FAILED\n");
        std::fflush(stdout);
        status = reporter.Report(failure);
    } else if (status == host::kExitOk) {
        std::printf("ok\n");
    }
    library.TerminateMonitor();
    return status;
}

namespace {

struct PingOptions {
    std::string library;
    LogonOptions logon;
};

// A library that cannot be loaded ends the command before any logon is resolved.
int RunPingCommand(const PingOptions &options) {
    host::MonitorLibrary library;
    std::string error;
    if (!library.Load(options.library, error)) {
        std::fprintf(stderr, "ping: the monitor library cannot be used: %s\n", error.c_str());
        return host::kExitFailed;
    }
    return RunPing(library, options.logon, FailureReporter("ping", options.library, options.logon));
}

} // namespace

void AddPingCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "ping", "test a logon in the connection test program (pingdb): prints ok or why not");
    command->footer(ExamplesText({
         "dbgauge ping -h db1 -p 5432 -U monitor -d shop",
         "dbgauge ping --server 'host=db1 dbname=shop sslmode=require' -U monitor"}));
    // The options live in a shared_ptr the callback captures, since CLI11 writes parsed values
    // into them after this function has returned.
    auto options = std::make_shared<PingOptions>();
    options->library = host::DefaultLibraryPath();
    command->add_option("--library", options->library, "path of libdbgauge.so")->option_text("PATH")
        ->capture_default_str();
    AddLogonOptions(*command, options->logon);
    command->callback([options] {
        const int status = RunPingCommand(*options);
        std::fflush(stdout);
        // A nonzero status leaves the callback as CLI11's RuntimeError carrying it, after stdout
        // is flushed.
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}
