// The monitored server's version for the run details, read through the monitor itself:
// a measurement of the host's own is activated, pulled once and deactivated before the
// run's measurements are activated, so that no cycle of theirs can hold the pull.
#pragma once

#include "tools/host/library.h"

#include <string>

namespace watch {

// "15.4" for a server whose server_version_num is 150004; "" when it cannot be read, with
// failure set to the monitor's text (the logon's failure when the server cannot be
// reached).
std::string ReadServerVersion(host::MonitorLibrary &library, const std::string &logonString,
                              std::string &failure);

} // namespace watch
