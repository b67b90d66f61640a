/*
 * Activates, test-runs and deactivates watch items through the monitor library, and reads or
 * rewrites a value string's leading mode character. ActivateAll tries every item on its own and
 * collects each failure with its index and the monitor's text, instead of stopping at the first
 * one. The SampleLog overload hands item i the log's context for i, so each value reaches its own
 * measurement. TryOnce works on a renamed copy of the item.
 */
#include "tools/run/activation.h"

namespace watch {

std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items,
                                           ValueCallback callback,
                                           const std::function<uintptr_t(size_t)> &contextOf) {
    std::vector<ActivationFailure> failures;
    for (size_t i = 0; i < items.size(); ++i) {
        // Declared inside the loop, so each item starts with an empty text and never sees an
        // earlier item's text.
        char errorText[1024] = "";
        const WatchItem &item = items[i];
        if (library.ActivateMeasurement(item.valueString.c_str(), item.name.c_str(),
                                        item.logonString.c_str(), errorText, sizeof errorText,
                                        callback, contextOf(i)) != 0)
            failures.push_back({i, errorText});
    }
    return failures;
}

std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items, SampleLog &log) {
    return ActivateAll(library, items, &SampleLog::OnValue,
                       [&log](size_t i) { return log.ContextOf(i); });
}

std::string TryOnce(host::MonitorLibrary &library, const WatchItem &item) {
    // Only the name changes: the value string and logon string stay the item's own.
    WatchItem trial = item;
    trial.name = "dbgauge trial: " + item.name;
    std::string failure;
    host::PullOneRecord(library, trial, failure);
    return failure;
}

void DeactivateAll(host::MonitorLibrary &library, const std::vector<WatchItem> &items) {
    for (const WatchItem &item : items) {
        char ignored[256];
        library.DeActivateMeasurement(item.valueString.c_str(), item.name.c_str(), ignored,
                                      sizeof ignored);
    }
}

bool IsRateValueString(std::string_view valueString) {
    return !valueString.empty() && valueString[0] == '2';
}

std::string RunningTotalValueString(const std::string &valueString) {
    if (!IsRateValueString(valueString))
        return valueString;
    // For example, "2abc" becomes "1abc".
    return '1' + valueString.substr(1);
}

bool ParseMeasureOption(const std::string &text, std::string &name, std::string &valueString) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    name = text.substr(0, equals);
    valueString = text.substr(equals + 1);
    // A bare mode character is rejected: "x=1" gives false, while "x=1abc" gives true.
    return valueString.size() > 1 && (valueString[0] == '1' || IsRateValueString(valueString));
}

} // namespace watch
