// One value read through the monitor: activate, pull once, deactivate.
#include "tools/host/one_value.h"

#include <cmath>

namespace host {

namespace {

// The pull's record carries the value; a sample of the monitor's own cycle is not needed.
void DBG_STDCALL IgnoreSample(ValueRecord, const char *, uintptr_t) {}

} // namespace

std::optional<ValueRecord> PullOneRecord(MonitorLibrary &library,
                                         const Measurement &measurement,
                                         std::string &failure) {
    const char *valueString = measurement.valueString.c_str();
    const char *name = measurement.name.c_str();
    char error[1024] = "";
    // A failed activation returns at once and nothing is deactivated; the monitor's text is used
    // when it wrote one.
    if (library.ActivateMeasurement(valueString, name, measurement.logonString.c_str(), error,
                                    sizeof error, &IgnoreSample, 0) != 0) {
        failure = error[0] != '\0' ? error : "it cannot be activated";
        return std::nullopt;
    }
    ValueRecord record{};
    const int pulled = library.GetNewData(valueString, name, &record, error, sizeof error);
    // Deactivation follows every pull after a successful activation, whatever the pull gave. Its
    // result and text are ignored, and its separate buffer keeps the pull's error intact.
    char ignored[256];
    library.DeActivateMeasurement(valueString, name, ignored, sizeof ignored);
    if (pulled != 0) {
        failure = error[0] != '\0' ? error : "its statement gave no sample";
        return std::nullopt;
    }
    return record;
}

std::optional<double> PullOneValue(MonitorLibrary &library, const Measurement &measurement,
                                   std::string &failure) {
    const auto record = PullOneRecord(library, measurement, failure);
    if (!record)
        return std::nullopt;
    // Only kind 0 is taken as a plain value; any other kind is refused as a rate.
    if (record->kind != 0) {
        failure = "the statement gave a rate, not a value";
        return std::nullopt;
    }
    // NaN and infinities are refused, so a caller only ever receives a finite number.
    if (!std::isfinite(record->u.value)) {
        failure = "the statement's value is not a finite number";
        return std::nullopt;
    }
    return record->u.value;
}

} // namespace host
