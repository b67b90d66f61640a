// One value read through the monitor itself, as a host reads a measurement of its own: the
// statement is activated, pulled once and deactivated. For the trial of a watch run's
// statements and for facts about the monitored server that the tools report (its version,
// where its statistics views come from, which statistics a session keeps) without an
// export of their own.
#pragma once

#include "tools/host/library.h"

#include <optional>
#include <string>

namespace host {

// A measurement as the host activates it: the name it is activated under, its value string
// ("1SELECT ..." or a browse record's), and the logon string it runs on.
struct Measurement {
    std::string name;
    std::string valueString;
    std::string logonString;
    // What it counts, in which unit, as the catalogue or the counters document describes
    // it; "" for a statement of the user's own.
    std::string description;
};

// Activates the measurement, pulls it once and deactivates it: the pull's record, or
// nothing with failure set to the monitor's text (the logon's failure when the server
// cannot be reached), or to a text of its own when the monitor gave none.
std::optional<ValueRecord> PullOneRecord(MonitorLibrary &library,
                                         const Measurement &measurement,
                                         std::string &failure);

// The value of such a pull; nothing, with failure set, when it gave no sample, a rate
// (whose first pull has no value) or a value that is not a finite number.
std::optional<double> PullOneValue(MonitorLibrary &library, const Measurement &measurement,
                                   std::string &failure);

} // namespace host
