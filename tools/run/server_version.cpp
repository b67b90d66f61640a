#include "tools/run/server_version.h"

#include "tools/host/one_value.h"

#include <cmath>

namespace watch {

namespace {

constexpr const char *kValueString = "1SELECT current_setting('server_version_num')::integer";
constexpr const char *kName = "dbgauge watch: server version";

} // namespace

std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure) {
    const auto number = host::PullOneValue(library, {kName, kValueString, logonString, ""}, failure);
    if (!number || *number <= 0)
        return "";
    const long version = std::lround(*number);
    return std::to_string(version / 10000) + "." + std::to_string(version % 10000);
}

} // namespace watch
