/*
 * Reads the server's version number with one pulled value and turns it into major.minor text for
 * the run details; it is empty when the pull fails or gives no positive number.
 */
#include "tools/watch/server_version.h"

#include "tools/host/one_value.h"

#include <cmath>

namespace watch {

namespace {

constexpr const char *kValueString = "1SELECT current_setting('server_version_num')::integer";
constexpr const char *kName = "dbgauge watch: server version";

} // namespace

std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure) {
    double value = 0;
    if (!host::PullOneValue(library, logonString, kValueString, kName, value, failure) ||
        value <= 0)
        return "";
    // The number is split in base 10000: 160002 becomes "16" and "2", shown as "16.2".
    const long number = std::lround(value);
    return std::to_string(number / 10000) + "." + std::to_string(number % 10000);
}

} // namespace watch
