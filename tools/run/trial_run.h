// The --measure statements run once before the run starts, so that a statement that gives
// no value (an error, no row, NULL, a statement that is not a query) is refused at once
// instead of failing in every cycle. The trials run on a thread of their own, so that
// Ctrl-C during a slow statement ends the run at once: TerminateMonitor cancels the
// statement.
#pragma once

#include "platform/sync.h"
#include "tools/host/library.h"
#include "tools/run/activation.h"

#include <functional>
#include <optional>
#include <vector>

namespace watch {

class TrialRun {
public:
    // Starts trying every item, one after another, with TryOnce. The thread is joined when
    // the object goes: end the monitor first (TerminateMonitor cancels a trial's
    // statement) so that a slow statement cannot hold the end.
    TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items);

    // Waits until every trial has ended or `stop` returns true (asked every 100 ms). The
    // item whose trial failed, with the monitor's text; none when all gave a sample or the
    // wait was stopped first.
    std::optional<ActivationFailure> Wait(const std::function<bool()> &stop);

private:
    // Written by the thread, read once it has ended.
    std::optional<ActivationFailure> failure_;
    platform::Thread thread_;
};

} // namespace watch
