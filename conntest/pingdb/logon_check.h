// The logon test of pingdb: the same steps, and so the same failure texts, as the
// monitor's own logon (the message catalogue, the installed client library and its
// installation key, the logon and the check of the views the monitor reads).
#pragma once

#include "oracle/logon_string.h"

#include <string>

namespace pingdb {

// Logs on with the three fields and logs off again. Returns "" on success, else the
// failure text the monitor would give for the same logon.
std::string CheckLogon(const LogonFields &logon);

} // namespace pingdb
