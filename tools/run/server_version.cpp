/*
 * Reads the server's version number through the monitor with a one-off pull and turns it into
 * dotted text for the run details, then flags a major version outside the tested range. The other
 * functions all work on the text ReadServerVersion gives.
 */
#include "tools/run/server_version.h"

#include "tools/host/one_value.h"

#include <cmath>
#include <cstdlib>

namespace watch {

namespace {

constexpr const char *kValueString = "1SELECT current_setting('server_version_num')::integer";
constexpr const char *kName = "dbgauge watch: server version";

} // namespace

std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure) {
    const auto number = host::PullOneValue(library, {kName, kValueString, logonString, ""}, failure);
    // A failed pull or a non-positive number gives "", which the other functions treat as unknown.
    if (!number || *number <= 0)
        return "";
    const long version = std::lround(*number);
    // 150004 splits into 15 and 4, giving "15.4".
    return std::to_string(version / 10000) + "." + std::to_string(version % 10000);
}

int MajorOf(const std::string &version) { return std::atoi(version.c_str()); }

std::string ServerName(const std::string &version) {
    return version.empty() ? "" : "PostgreSQL " + version;
}

std::string ServerVersionText(const std::string &version) {
    const int major = MajorOf(version);
    const std::string tested = "the versions dbgauge was tested with, " +
                               std::to_string(kOldestTestedMajor) + " to " +
                               std::to_string(kNewestTestedMajor);
    if (major > kNewestTestedMajor)
        return ServerName(version) + " (newer than " + tested +
               ": a statistic whose source changed fails alone)";
    // major > 0 keeps an unknown or unparsable version, whose major is 0, from being called older.
    if (major > 0 && major < kOldestTestedMajor)
        return ServerName(version) + " (older than " + tested + ")";
    return ServerName(version);
}

} // namespace watch
