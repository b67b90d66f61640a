// dbgauge ping: tests a logon in the monitor's connection test program (pingdb), without
// logging on in this process.
#include "oracle/logon_string.h"
#include "tools/host/machine_check.h"
#include "tools/host/messages.h"
#include "tools/host/monitor_session.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/ping.h"
#include "tools/verbs/verb.h"

#include <cstdio>
#include <memory>
#include <string>

int RunPing(host::MonitorLibrary &library, const LogonOptions &options,
            const FailureReporter &reporter, const AfterPing &after) {
    host::MachineCheck test;
    std::string error;
    if (!test.Bind(library, error)) {
        std::fprintf(stderr, "ping: %s\n", error.c_str());
        return host::kExitFailed;
    }
    host::MonitorSession session(library);
    std::string initError;
    // A failed InitMonitor is only reported, because the test itself needs only the message
    // catalogue. The callback and host value are handed on so that afterTest can use the monitor.
    if (session.Start(initError, after.callback, after.hostValue) != 0)
        std::fprintf(stderr, "ping: InitMonitor failed (the test runs all the same): %s\n",
                     initError.c_str());
    Logon logon;
    int status = ResolveLogon(options, library, reporter, logon);
    std::string failure;
    // The test runs only when ResolveLogon succeeded and had not already tested the logon. A
    // nonzero status from ResolveLogon skips both branches and is returned as it is.
    if (status == host::kExitOk && !logon.tested &&
        !test.Run(LogonStringOf(logon.user, logon.server, logon.password), failure)) {
        std::printf("FAILED\n");
        // Standard output is flushed before the reporter writes why, so that "FAILED" appears
        // first.
        std::fflush(stdout);
        status = reporter.Report(failure);
    } else if (status == host::kExitOk) {
        std::printf("ok\n");
        // afterTest runs while the session is still in scope, and its status replaces the 0.
        if (after.afterTest)
            status = after.afterTest(logon);
    }
    return status;
}

namespace {

struct PingOptions : HostOptions {
};

int RunPingCommand(const PingOptions &options) {
    host::MonitorLibrary library;
    std::string error;
    if (!library.Load(options.library, error)) {
        std::fprintf(stderr, "ping: the monitor library cannot be used: %s\n", error.c_str());
        return host::kExitFailed;
    }
    // Without an AfterPing, ping ends after "ok".
    return RunPing(library, options.logon, FailureReporter("ping", options.library, options.logon));
}

} // namespace

void AddPingCommand(CLI::App &app) {
    auto options = std::make_shared<PingOptions>();
    CLI::App &command = AddVerb(
        app,
        {"ping", "test a logon in the connection test program (pingdb): prints ok or why not",
         {"dbgauge ping -h db1 -p 5432 -U monitor -d shop",
          "dbgauge ping --server 'host=db1 dbname=shop sslmode=require' -U monitor"}},
        [options] { return RunPingCommand(*options); });
    AddHostOptions(command, *options);
}
