// The monitored server's version for the run details, read through the monitor itself:
// a measurement of the host's own is activated, pulled once and deactivated before the
// run's measurements are activated, so that no cycle of theirs can hold the pull. Also
// how the tools name it, and whether dbgauge was tested with its major version.
#pragma once

#include "tools/host/library.h"

#include <string>

namespace watch {

// The major versions of PostgreSQL that dbgauge is tested with.
inline constexpr int kOldestTestedMajor = 13;
inline constexpr int kNewestTestedMajor = 18;

// "15.4" for a server whose server_version_num is 150004; "" when it cannot be read, with
// failure set to the monitor's text (the logon's failure when the server cannot be
// reached).
std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure);

// The major version of a version ReadServerVersion gave ("15.4": 15); 0 for "".
int MajorOf(const std::string &version);

// "PostgreSQL 15.4"; "" for "".
std::string ServerName(const std::string &version);

// ServerName, followed for a major version outside kOldestTestedMajor to
// kNewestTestedMajor by what that means: "PostgreSQL 19.1 (newer than the versions dbgauge
// was tested with, 13 to 18: a statistic whose source changed fails alone)".
std::string ServerVersionText(const std::string &version);

} // namespace watch
