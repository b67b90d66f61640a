#include "tools/watch/server_version.h"

#include <cmath>

namespace watch {

namespace {

constexpr const char *kValueString = "1SELECT current_setting('server_version_num')::integer";
constexpr const char *kName = "dbgauge watch: server version";

// The pull's record carries the value; a sample of the monitor's own cycle is not needed.
void DBG_STDCALL Ignore(ValueRecord, const char *, uintptr_t) {}

} // namespace

std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure) {
    char error[1024] = "";
    if (library.ActivateMeasurement(kValueString, kName, logonString.c_str(), error, sizeof error,
                                    &Ignore, 0) != 0) {
        failure = error;
        return "";
    }
    ValueRecord record{};
    const int pulled = library.GetNewData(kValueString, kName, &record, error, sizeof error);
    char ignored[256];
    library.DeActivateMeasurement(kValueString, kName, ignored, sizeof ignored);
    if (pulled != 0 || record.kind != 0 || !std::isfinite(record.u.value) || record.u.value <= 0) {
        failure = error;
        return "";
    }
    const long number = std::lround(record.u.value);
    return std::to_string(number / 10000) + "." + std::to_string(number % 10000);
}

} // namespace watch
