/*
 * Binds the monitor's browse exports for one call. It then either turns named picks into
 * WatchItems or expands one object into every OBJECT/COUNTER/INSTANCE pick. Every failure becomes
 * an exit status, with its text on standard error led by the verb. PicksOfObject lends the exports
 * and a tree reader to the shared BrowseWork only for the span of RunBrowse.
 */
#include "tools/run/picked_measurements.h"

#include "tools/browse/catalogue_tree.h"
#include "tools/browse/picking.h"
#include "tools/host/browse_exports.h"
#include "tools/host/messages.h"
#include "tools/run/server_version.h"

#include <cstdio>

namespace {

// On failure the binding error is printed and false returned; both callers then return
// kExitFailed.
bool BindExports(const char *verb, host::MonitorLibrary &library, host::BrowseExports &exports) {
    std::string error;
    if (exports.Bind(library, error))
        return true;
    std::fprintf(stderr, "%s: %s\n", verb, error.c_str());
    return false;
}

} // namespace

int PickItems(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
              const std::vector<std::string> &picks, const std::string &logon,
              const FailureReporter &reporter, std::vector<watch::WatchItem> &items) {
    host::BrowseExports exports;
    if (!BindExports(verb, library, exports))
        return host::kExitFailed;
    // A pick of what the server does not list names its version, read once.
    const auto server = [&library, &logon] {
        std::string failure;
        return watch::ServerName(watch::ReadServerVersion(library, logon, failure));
    };
    // Messages are printed whatever the status, ahead of the status's own text.
    const auto outcome = browse::PickInOrder(exports, work, picks, logon, server);
    for (const std::string &message : outcome.messages)
        std::fprintf(stderr, "%s: %s\n", verb, message.c_str());
    using Status = browse::PickOutcome::Status;
    // Only Picked falls through to the loop below, so on any other status items is left as the
    // caller gave it.
    switch (outcome.status) {
    case Status::Picked:
        break;
    case Status::Unlisted:
        std::fprintf(stderr,
                     "%s: nothing was activated; \"dbgauge browse\" lists what can be picked\n",
                     verb);
        return host::kExitUsage;
    case Status::BrowseFailed:
        return reporter.Report(outcome.browseFailure);
    case Status::Failed:
        return host::kExitFailed;
    }
    // Each record fills an item in the WatchItem member order: presentation name, value string,
    // connection logon, description.
    for (const auto &picked : outcome.records)
        items.push_back({picked.presentationName, picked.valueString, picked.connectionLogon,
                         picked.description});
    return 0;
}

int PicksOfObject(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                  const std::string &object, const std::string &logon,
                  const FailureReporter &reporter, std::vector<std::string> &picks) {
    host::BrowseExports exports;
    if (!BindExports(verb, library, exports))
        return host::kExitFailed;
    std::vector<browse::ObjectEntry> tree;
    // The exports and the tree reader are set only around RunBrowse, so its callback can read the
    // tree during the browse session. They are cleared afterwards so that work keeps no pointer to
    // the local exports.
    work.exports = &exports;
    work.work = [&] { tree = browse::ReadTree(exports, {}); };
    const auto outcome = browse::RunBrowse(exports, logon);
    work.exports = nullptr;
    work.work = nullptr;
    if (outcome.result != 0)
        return reporter.Report(outcome.message);
    // Entries of other names are skipped. The instances loop is the outer one: instances 1 and 2
    // with counters a and b give object/a/1, object/b/1, object/a/2, object/b/2.
    for (const browse::ObjectEntry &entry : tree) {
        if (entry.name != object)
            continue;
        for (const std::string &instance : entry.instances) {
            for (const browse::CounterEntry &counter : entry.counters)
                picks.push_back(object + "/" + counter.name + "/" + instance);
        }
    }
    // An empty result covers three cases: no such object, no counters, or no instances.
    if (picks.empty()) {
        std::fprintf(stderr, "%s: the database lists no counter of %s to watch\n", verb,
                     object.c_str());
        return host::kExitFailed;
    }
    return 0;
}
