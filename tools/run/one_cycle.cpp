#include "tools/run/one_cycle.h"

#include "tools/run/sample_log.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace watch {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The items as they are activated here: names of the host's own, rates as running totals.
std::vector<WatchItem> OwnItems(const std::vector<WatchItem> &items) {
    std::vector<WatchItem> own = items;
    for (WatchItem &item : own) {
        item.name = "dbgauge: " + item.name;
        item.valueString = RunningTotalValueString(item.valueString);
    }
    return own;
}

// Takes samples from log into outcomes (the first of each item) until every item marked
// in waiting has one, or the time is up. Returns how many are still waited for.
size_t TakeUntilEach(SampleLog &log, std::vector<CycleOutcome> &outcomes,
                     std::vector<bool> &waiting, size_t count, double timeLimitSeconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(timeLimitSeconds);
    std::vector<Sample> arrived;
    while (count > 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPollInterval);
        log.Take(arrived);
        for (const Sample &sample : arrived) {
            if (sample.measurement >= waiting.size() || !waiting[sample.measurement])
                continue;
            waiting[sample.measurement] = false;
            --count;
            outcomes[sample.measurement] = {!sample.failed, sample.value, sample.error};
        }
    }
    return count;
}

} // namespace

std::vector<CycleOutcome> SampleEachOnce(host::MonitorLibrary &library,
                                         const std::vector<WatchItem> &items,
                                         double timeLimitSeconds) {
    const std::vector<WatchItem> own = OwnItems(items);
    std::vector<std::string> names;
    for (const WatchItem &item : own)
        names.push_back(item.name);
    SampleLog log(names);
    std::vector<CycleOutcome> outcomes(own.size());
    std::vector<bool> waiting(own.size(), true);
    size_t count = own.size();
    for (const ActivationFailure &failure : ActivateAll(library, own, log)) {
        outcomes[failure.index].text = failure.text;
        waiting[failure.index] = false;
        --count;
    }
    // A cycle holds the monitor's lock, which every activation takes: what arrived so far
    // came from cycles that began before the last activation, and every cycle from now on
    // samples them all.
    std::vector<Sample> before;
    log.Take(before);
    if (TakeUntilEach(log, outcomes, waiting, count, timeLimitSeconds) > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "no sample arrived within %.0f seconds",
                      timeLimitSeconds);
        for (size_t i = 0; i < own.size(); ++i)
            if (waiting[i])
                outcomes[i].text = text;
    }
    DeactivateAll(library, own);
    return outcomes;
}

} // namespace watch
