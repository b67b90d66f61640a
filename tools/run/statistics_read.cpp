/*
 * Reads a chosen set of statistics once through the monitor and collects those that gave no value.
 * ReadStatistics turns the picks into watch items with PickItems, samples them all in one cycle
 * with SampleEachOnce, and records each unread pick by its counter name and the reporter's line
 * for the failure text. ReadEveryStatistic first lists the picks of browse::kServerObject with
 * PicksOfObject, stores their count, then passes that list to ReadStatistics.
 */
#include "tools/run/statistics_read.h"

#include "tools/browse/session_statistics.h"
#include "tools/run/one_cycle.h"
#include "tools/run/picked_measurements.h"

namespace {

// A cycle waits for one statement per session at most, which the client's time-outs
// bound (a logon of 10 s, a statement of 10 s and 2 s of grace by default).
constexpr double kTimeLimitSeconds = 60;

} // namespace

int ReadStatistics(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                   const std::vector<std::string> &picks, const std::string &logon,
                   const FailureReporter &reporter,
                   std::vector<watch::UnreadStatistic> &unread) {
    std::vector<watch::WatchItem> items;
    if (const int status = PickItems(verb, library, work, picks, logon, reporter, items))
        return status;
    const auto outcomes = watch::SampleEachOnce(library, items, kTimeLimitSeconds);
    // Outcomes are matched to picks by position, so the loop stops at the shorter of the two lists
    // and any extra entry of either is not reported.
    for (size_t i = 0; i < outcomes.size() && i < picks.size(); ++i) {
        if (outcomes[i].read)
            continue;
        std::string object, counter, instance;
        // Only the counter part of the pick becomes the unread statistic's name; the object and
        // instance are parsed and dropped.
        browse::ParsePick(picks[i], object, counter, instance);
        unread.push_back({counter, reporter.Line(outcomes[i].text)});
    }
    return 0;
}

int ReadEveryStatistic(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                       const std::string &logon, const FailureReporter &reporter,
                       size_t &listed, std::vector<watch::UnreadStatistic> &unread) {
    std::vector<std::string> picks;
    if (const int status =
            PicksOfObject(verb, library, work, browse::kServerObject, logon, reporter, picks))
        return status;
    // listed is set before the read, so it holds the count even when picking fails and a non-zero
    // status comes back.
    listed = picks.size();
    return ReadStatistics(verb, library, work, picks, logon, reporter, unread);
}
