// dbgauge browse: logs on through the monitor's browse interface and prints what the
// database offers to measure: objects, instances, counters with their descriptions, rate
// counters marked, the statistics the server cannot give marked with why, the per-session
// statistics that always read 0 marked, and where the statistics views come from; --json
// for scripts, with a ready pick per record.
#include "oracle/logon_string.h"
#include "tools/browse/catalogue_tree.h"
#include "tools/browse/session.h"
#include "tools/browse/session_statistics.h"
#include "tools/host/browse_exports.h"
#include "tools/host/install_layout.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/host/monitor_session.h"
#include "tools/host/views_mode.h"
#include "tools/logon/logon_options.h"
#include "tools/run/interval.h"
#include "tools/run/statistics_read.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/verb.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// The monitor's interval while browse runs: the wait for the cycle that reads every
// statistic.
constexpr double kCycleSeconds = 0.2;

struct BrowseOptions : HostOptions {
    bool json = false;
};

// Reads every statistic of V$SYSSTAT in tree once, as serve reads them, and marks each
// read or not with why. Left not checked when they cannot be picked (said on standard
// error).
void MarkUnreadable(std::vector<browse::ObjectEntry> &tree, host::MonitorLibrary &library,
                    browse::BrowseWork &work, const std::string &logonString,
                    const FailureReporter &reporter) {
    for (browse::ObjectEntry &object : tree) {
        if (object.name != browse::kServerObject)
            continue;
        std::vector<std::string> picks;
        for (const browse::CounterEntry &counter : object.counters)
            for (const std::string &instance : object.instances)
                picks.push_back(browse::PickOf(object.name, counter.name, instance));
        std::vector<watch::UnreadStatistic> unread;
        if (picks.empty() ||
            ReadStatistics("browse", library, work, picks, logonString, reporter, unread) != 0)
            continue;
        for (browse::CounterEntry &counter : object.counters) {
            const auto it = std::find_if(unread.begin(), unread.end(),
                                         [&](const auto &u) { return u.name == counter.name; });
            counter.readability = it == unread.end() ? browse::Readability::Read
                                                     : browse::Readability::Unreadable;
            if (it != unread.end())
                counter.unreadable = it->text;
        }
    }
}

int RunBrowseCommand(const BrowseOptions &options) {
    // The statistics are read in one cycle of the monitor, paced to come at once; the pace
    // is set before anything runs, as the environment changes.
    watch::PaceMonitorAt(kCycleSeconds);
    host::MonitorLibrary library;
    host::BrowseExports exports;
    std::string error;
    if (!library.Load(options.library, error) || !exports.Bind(library, error)) {
        std::fprintf(stderr, "browse: the monitor library cannot be used: %s\n", error.c_str());
        return host::kExitFailed;
    }
    const FailureReporter reporter("browse", options.library, options.logon);
    Logon logon;
    if (const int status = ResolveLogon(options.logon, library, reporter, logon))
        return status;
    browse::BrowseWork work;
    work.exports = &exports;
    work.logon = {logon.server, logon.user, logon.password};
    host::MonitorSession session(library);
    std::string initError;
    if (session.Start(initError, browse::HostCallback, reinterpret_cast<uintptr_t>(&work)) != 0) {
        std::fprintf(stderr, "browse: InitMonitor failed: %s\n", initError.c_str());
        return host::kExitFailed;
    }
    const auto rates =
        browse::RateCountersOf(host::LayoutFor(options.library).configuration);
    std::vector<browse::ObjectEntry> tree;
    work.work = [&] { tree = browse::ReadTree(exports, rates); };
    const std::string logonString = LogonStringOf(logon.user, logon.server, logon.password);
    const auto outcome = browse::RunBrowse(exports, logonString);
    if (outcome.result != 0)
        return reporter.Report(outcome.message);
    std::string viewsFailure;
    const host::ViewsMode views = host::ReadViewsMode(library, logonString, viewsFailure);
    // Which statistics the server cannot give, and which per-session statistics always
    // read 0: details of the listing, which goes on without them.
    MarkUnreadable(tree, library, work, logonString, reporter);
    std::string failure;
    if (!browse::MarkSessionValues(tree, library, logonString, failure))
        std::fprintf(stderr,
                     "browse: which per-session statistics always read 0 could not be told "
                     "(they are marked as not known): %s\n",
                     failure.c_str());
    session.Terminate();
    if (options.json) {
        browse::PrintJson(stdout, tree, host::ViewsModeWord(views));
    } else {
        std::printf("Statistics views: %s\n", host::ViewsModeText(views, viewsFailure).c_str());
        browse::PrintTree(stdout, tree);
    }
    return host::kExitOk;
}

} // namespace

void AddBrowseCommand(CLI::App &app) {
    auto options = std::make_shared<BrowseOptions>();
    CLI::App &command = AddVerb(
        app,
        {"browse", "log on and print the objects, instances and counters that can be measured",
         {"dbgauge browse --server db1:5432/shop -U monitor",
          "dbgauge browse --server db1/shop -U monitor --json > measurements.json"}},
        [options] { return RunBrowseCommand(*options); });
    AddHostOptions(command, *options);
    command.add_flag("--json", options->json, "print one JSON document for scripts");
}
