// One value read through the monitor: activate, pull once, deactivate.
#include "tools/host/one_value.h"

#include <cmath>

namespace host {

namespace {

// The pull's record carries the value; a sample of the monitor's own cycle is not needed.
void DBG_STDCALL Ignore(ValueRecord, const char *, uintptr_t) {}

} // namespace

bool PullOneValue(MonitorLibrary &library, const std::string &logonString,
                  const char *valueString, const char *measurementName, double &value,
                  std::string &failure) {
    char error[1024] = "";
    if (library.ActivateMeasurement(valueString, measurementName, logonString.c_str(), error,
                                    sizeof error, &Ignore, 0) != 0) {
        failure = error;
        return false;
    }
    ValueRecord record{};
    const int pulled =
        library.GetNewData(valueString, measurementName, &record, error, sizeof error);
    char ignored[256];
    library.DeActivateMeasurement(valueString, measurementName, ignored, sizeof ignored);
    if (pulled != 0 || record.kind != 0 || !std::isfinite(record.u.value)) {
        failure = error;
        return false;
    }
    value = record.u.value;
    return true;
}

} // namespace host
