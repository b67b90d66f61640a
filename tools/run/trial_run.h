// The --measure statements are tried before the run starts, so that a statement that gives
// no number (an error, no row, NULL, a statement that is not a query, two columns or two
// rows, a column that is not a number) is refused at once instead of failing or reading
// as a wrong number in every cycle: each passes the test of a counter's statement
// (StatementCheck), then runs once through the monitor. The trials run on a thread of
// their own, so that Ctrl-C during a slow statement ends the run at once: the statement
// is cancelled (TerminateMonitor cancels the monitor's).
#pragma once

#include "platform/sync.h"
#include "tools/host/library.h"
#include "tools/run/activation.h"
#include "tools/run/statement_check.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace watch {

class TrialRun {
public:
    // Starts trying every item, one after another: the check's test, then TryOnce. The
    // thread is joined when the object goes: end the monitor first (TerminateMonitor
    // cancels a trial's statement) so that a slow statement cannot hold the end.
    TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items,
             std::unique_ptr<StatementCheck> check);

    // Waits until every trial has ended or `stop` returns true (asked every 100 ms); a
    // stop cancels the check's statement and tries no further item. The item whose trial
    // failed, with the text of what is wrong; none when all passed or the wait was
    // stopped first.
    std::optional<ActivationFailure> Wait(const std::function<bool()> &stop);

private:
    std::string Try(host::MonitorLibrary &library, const WatchItem &item);

    // Goes after the thread has ended.
    std::unique_ptr<StatementCheck> check_;
    // Written by the thread, read once it has ended.
    std::optional<ActivationFailure> failure_;
    std::atomic<bool> stopped_{false};
    platform::Thread thread_;
};

} // namespace watch
