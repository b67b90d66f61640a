// One value read through the monitor itself, as a host reads a measurement of its own: the
// statement is activated, pulled once and deactivated. For facts about the monitored
// server that the tools report (its version, where its statistics views come from) without
// an export of their own.
#pragma once

#include "tools/host/library.h"

#include <string>

namespace host {

// The value of valueString (a custom measurement: "1SELECT ...") under measurementName,
// pulled once on logonString. False, with failure set to the monitor's text (the logon's
// failure when the server cannot be reached), when no finite value arrived.
bool PullOneValue(MonitorLibrary &library, const std::string &logonString,
                  const char *valueString, const char *measurementName, double &value,
                  std::string &failure);

} // namespace host
