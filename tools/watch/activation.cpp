/*
 * Activates and deactivates the monitor's measurements for a list of WatchItems, and reads a value
 * string's first character as its kind: '1' a value as read, '2' a statistic that counts up.
 * ActivateAll tries every item and collects the failures with their index and error text instead
 * of stopping, so a caller can go on with the rest. TryOnce activates one item under a trial name
 * of its own, pulls one sample and deactivates it again, returning an empty string on success.
 */
#include "tools/watch/activation.h"

namespace watch {

std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items,
                                           ValueCallback callback,
                                           const std::function<uintptr_t(size_t)> &contextOf) {
    std::vector<ActivationFailure> failures;
    for (size_t i = 0; i < items.size(); ++i) {
        // A fresh, empty buffer for each item, so an error text left by an earlier item never
        // carries over to this one.
        char errorText[1024] = "";
        const WatchItem &item = items[i];
        // contextOf(i) gives each activation its own context, which the callback receives with
        // each value to tell which item the sample belongs to.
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

namespace {
// A trial's sample is the pull's record; one of the monitor's cycle is not needed.
void DBG_STDCALL IgnoreSample(ValueRecord, const char *, uintptr_t) {}
} // namespace

std::string TryOnce(host::MonitorLibrary &library, const WatchItem &item) {
    const std::string name = "dbgauge trial: " + item.name;
    char error[1024] = "";
    if (library.ActivateMeasurement(item.valueString.c_str(), name.c_str(),
                                    item.logonString.c_str(), error, sizeof error,
                                    &IgnoreSample, 0) != 0)
        return error[0] != '\0' ? error : "it cannot be activated";
    ValueRecord record{};
    const int pulled =
        library.GetNewData(item.valueString.c_str(), name.c_str(), &record, error, sizeof error);
    // Deactivation's error text is dropped; the outcome rests on activation and the pull.
    char ignored[256];
    library.DeActivateMeasurement(item.valueString.c_str(), name.c_str(), ignored,
                                  sizeof ignored);
    if (pulled != 0)
        return error[0] != '\0' ? error : "its statement gave no sample";
    return "";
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
    // Example: "2SELECT x" becomes "1SELECT x", and a "1…" string is returned unchanged.
    return '1' + valueString.substr(1);
}

bool ParseMeasureOption(const std::string &text, std::string &name, std::string &valueString) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    name = text.substr(0, equals);
    valueString = text.substr(equals + 1);
    // Example: "orders=1SELECT count(*)" gives the name "orders" and the value string "1SELECT
    // count(*)". "orders=1" fails because the value string is only its kind character, and "=1x"
    // fails for its empty name. Only the first '=' splits, so the statement may itself contain
    // '='.
    return valueString.size() > 1 && (valueString[0] == '1' || IsRateValueString(valueString));
}

} // namespace watch
