// The --measure statements run once before the run starts, so that a statement that fails
// (a syntax error, no rows, a value that is not a number) is refused at once instead of
// failing in every cycle. The trials run on a thread of their own, so that Ctrl-C during a
// slow statement ends the run at once: TerminateMonitor cancels the statement.
#pragma once

#include "tools/host/library.h"
#include "tools/watch/activation.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace watch {

class TrialRun {
public:
    // Starts trying every item, one after another, with TryOnce.
    TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items);
    // Waits for the thread: end the monitor first (TerminateMonitor cancels a trial's
    // statement) so that a slow statement cannot hold the end.
    ~TrialRun();
    TrialRun(const TrialRun &) = delete;
    TrialRun &operator=(const TrialRun &) = delete;

    // Waits until every trial has ended or `stop` returns true (asked every 100 ms). The
    // item whose trial failed, with the monitor's text; none when all gave a sample or the
    // wait was stopped first.
    std::optional<ActivationFailure> Wait(const std::function<bool()> &stop);

private:
    void TryEach(host::MonitorLibrary &library, const std::vector<WatchItem> &items);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<ActivationFailure> failure_;
    std::thread thread_;
};

} // namespace watch
