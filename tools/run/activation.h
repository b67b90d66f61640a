// Turning what the user asked to watch into active measurements. Each item carries its
// own logon string, so items from any source (--measure, or picks made by browsing) go
// through the same activation.
#pragma once

#include "tools/host/library.h"
#include "tools/host/one_value.h"
#include "tools/run/sample_log.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace watch {

// What the user asked to watch, as the monitor activates it.
using WatchItem = host::Measurement;

struct ActivationFailure {
    size_t index;
    std::string text;
};

// Activates every item with callback and contextOf(i) as item i's context. Returns the
// items that could not be activated, with the monitor's texts; the others are active.
std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items,
                                           ValueCallback callback,
                                           const std::function<uintptr_t(size_t)> &contextOf);
// The same with SampleLog::OnValue and the item's context in log (item i is measurement i
// of log).
std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items, SampleLog &log);

// Runs the item's statement once through the monitor, under a name of the host's own so
// that nothing of the run is touched (no rate's base moves): activated, pulled once and
// deactivated. The monitor's text when the statement fails or the item cannot be
// activated; "" when it gave a sample.
std::string TryOnce(host::MonitorLibrary &library, const WatchItem &item);

// Deactivates every item; failures are of no interest at the end of a run.
void DeactivateAll(host::MonitorLibrary &library, const std::vector<WatchItem> &items);

// A value string's mode, its first character: "2" leads a statement whose samples the
// monitor turns into a rate per second (a statistic that counts up), "1" one whose value
// is taken as it is.
bool IsRateValueString(std::string_view valueString);

// The value string with a rate's mode turned into a value's: the monitor then hands over
// the statistic's running total itself instead of its rate. Others are returned unchanged.
std::string RunningTotalValueString(const std::string &valueString);

// Splits "NAME=VALUESTRING" at its first "="; false when there is none, NAME is empty or
// VALUESTRING does not begin with its mode, "1" (a value) or "2" (a rate per second).
bool ParseMeasureOption(const std::string &text, std::string &name, std::string &valueString);

} // namespace watch
