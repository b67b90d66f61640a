// dbgauge check: initialises and terminates the monitor and tells what it found; with
// --server it then tests that logon as dbgauge ping does, and says which version the
// server is, where the database's statistics views come from and which statistics of
// V$SYSSTAT it cannot give, with why.
#include "oracle/logon_string.h"
#include "tools/browse/session.h"
#include "tools/host/install_layout.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/host/monitor_session.h"
#include "tools/host/views_mode.h"
#include "tools/logon/logon_options.h"
#include "tools/run/interval.h"
#include "tools/run/server_version.h"
#include "tools/run/statistics_read.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/ping.h"
#include "tools/verbs/verb.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The monitor's interval while check runs: the wait for the cycle that reads every
// statistic.
constexpr double kCycleSeconds = 0.2;

void PrintHints(const host::InstallLayout &layout) {
    std::printf("What to check:\n");
    if (!host::FileExists(layout.catalogue))
        std::printf("  - the message catalogue is missing: install %s\n",
                    layout.catalogue.c_str());
    if (!host::FileExists(layout.clientLibrary) && !host::FileExists(layout.clientFallback))
        std::printf("  - no database client library beside the monitor: install %s\n",
                    layout.clientLibrary.c_str());
    if (!host::FileExists(layout.registryKey))
        std::printf("  - the client installation key is missing: create %s\n"
                    "    (or point DBGAUGE_REGISTRY at the registry directory)\n",
                    layout.registryKey.c_str());
    std::printf("  - the failure text above names the cause.\n");
}

struct CheckOptions : HostOptions {
};

// What check says of the server once the logon works: its version, where its statistics
// views come from, and which statistics it gives. The exit status: 1 when a statistic
// cannot be read.
int DescribeServer(host::MonitorLibrary &library, browse::BrowseWork &work,
                   const FailureReporter &reporter, const Logon &logon) {
    const std::string logonString = LogonStringOf(logon.user, logon.server, logon.password);
    std::string failure;
    const std::string version = watch::ReadServerVersion(library, logonString, failure);
    const std::string shown = version.empty() ? "unknown (" + reporter.Line(failure) + ")"
                                              : watch::ServerVersionText(version);
    std::printf("Server version:    %s\n", shown.c_str());
    failure.clear();
    const host::ViewsMode mode = host::ReadViewsMode(library, logonString, failure);
    std::printf("Statistics views:  %s\n", host::ViewsModeText(mode, failure).c_str());
    std::fflush(stdout);
    work.logon = {logon.server, logon.user, logon.password};
    size_t listed = 0;
    std::vector<watch::UnreadStatistic> unread;
    if (const int status =
            ReadEveryStatistic("check", library, work, logonString, reporter, listed, unread))
        return status;
    std::fputs(watch::StatisticsReport(listed, unread).c_str(), stdout);
    return unread.empty() ? host::kExitOk : host::kExitFailed;
}

// The logon tested as ping tests it, then the server described.
int CheckServer(host::MonitorLibrary &library, const CheckOptions &options) {
    const FailureReporter reporter("check", options.library, options.logon);
    browse::BrowseWork work;
    std::printf("Connection test:   ");
    std::fflush(stdout);
    return RunPing(library, options.logon, reporter,
                   {[&](const Logon &logon) {
                        return DescribeServer(library, work, reporter, logon);
                    },
                    browse::HostCallback, reinterpret_cast<uintptr_t>(&work)});
}

int RunCheck(const CheckOptions &options) {
    const bool withServer = !ServerField(options.logon).empty() || !options.logon.user.empty();
    // Every statistic is read in one cycle of the monitor, paced so that the cycle comes
    // at once; the pace is set before anything runs, as the environment changes.
    if (withServer)
        watch::PaceMonitorAt(kCycleSeconds);
    const std::string &libraryPath = options.library;
    host::MonitorLibrary library;
    std::string loadError;
    std::printf("Monitor library:   %s\n", libraryPath.c_str());
    if (!library.Load(libraryPath, loadError)) {
        std::printf("FAILED: the monitor library cannot be loaded: %s\n", loadError.c_str());
        std::printf("Install libdbgauge.so in %s, or pass --library.\n",
                    libraryPath.c_str());
        return 1;
    }
    const host::InstallLayout layout = host::LayoutFor(libraryPath);
    std::printf("Message catalogue: %s%s\n", layout.catalogue.c_str(),
                host::FileExists(layout.catalogue) ? "" : " (missing)");

    host::MonitorSession session(library);
    std::string errorText;
    if (const int result = session.Start(errorText); result != 0) {
        std::printf("FAILED: InitMonitor returned %d:\n  %s\n", result, errorText.c_str());
        PrintHints(layout);
        return 1;
    }
    const std::string client = host::LoadedClientLibrary();
    std::printf("Configuration:     %s%s\n", layout.configuration.c_str(),
                host::FileExists(layout.configuration) ? "" : " (missing: defaults in use)");
    std::printf("Sampling rate:     %d seconds\n",
                host::ConfiguredSamplingRate(layout.configuration));
    std::printf("Client library:    %s\n", client.empty() ? "(none mapped)" : client.c_str());
    const int shutdown = session.Terminate();
    std::printf("TerminateMonitor:  %d\n", shutdown);
    std::printf("OK: the monitor initialises and terminates.\n");
    if (!withServer)
        return host::kExitOk;
    return CheckServer(library, options);
}

} // namespace

void AddCheckCommand(CLI::App &app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App &check = AddVerb(
        app,
        {"check", "initialise and terminate the monitor and report what it found",
         {"dbgauge check",
          "dbgauge check -h db1 -U monitor -d shop"}},
        [options] { return RunCheck(*options); });
    // With a server or a user, the logon is tested after the installation.
    AddHostOptions(check, *options);
}
