// The state of every exported series as the monitor's sampling thread leaves it: its value
// callback folds each sample in under a lock held only for that, and a scrape copies the
// states under the same lock and writes the exposition outside it, so that a scrape never
// waits for the database, only for another sample's fold. All members are thread safe.
#pragma once

#include "include/dbgauge.h"
#include "tools/metrics/exposition.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace metrics {

class LatestSamples {
public:
    // observer, when set, is shown every sample once it is folded, outside the lock.
    explicit LatestSamples(size_t seriesCount,
                           std::function<void(const watch::Sample &)> observer = {});
    LatestSamples(const LatestSamples &) = delete;
    LatestSamples &operator=(const LatestSamples &) = delete;

    // The ValueCallback handed to ActivateMeasurement; context is ContextOf(index).
    static void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t context);
    uintptr_t ContextOf(size_t index);

    void Add(const watch::Sample &sample);
    std::vector<SeriesState> States() const;

private:
    struct Channel {
        LatestSamples *owner;
        size_t index;
    };
    std::vector<Channel> channels_;
    const std::function<void(const watch::Sample &)> observer_;
    mutable std::mutex mutex_;
    std::vector<SeriesState> states_;
};

} // namespace metrics
