// The texts of values and times, one form per use. For people (the live view, plain lines):
// whole counts as grouped integers ("40,181,095"), other values with two decimals, rates
// per second with two decimals below 10 and one from 10 on ("12.34/s", "1,234.5/s"), bytes
// in binary units with one decimal ("38.3 MiB", "1.2 KiB/s"). For files read by programs:
// the shortest text that reads back as the same double ("2.2", never
// "2.2000000000000002"), and ISO-8601 local times with milliseconds and the UTC offset.
#pragma once

#include "tools/text/units.h"

#include <optional>
#include <string>

namespace watch {

// A value or rate of a measurement in the given unit, as a person reads it.
std::string ValueText(double value, bool isRate, Unit unit);
// A value of a count: ValueText(value, false, Unit::Count).
std::string ValueText(double value);

// Digits with a comma between each group of three: "-40181095.25" -> "-40,181,095.25".
std::string GroupThousands(const std::string &number);

// The shortest decimal text that reads back as exactly this double; nullopt when the
// value is not finite.
std::optional<std::string> ExactNumber(double value);

// "2026-12-12T21:45:01.123+01:00": local time of seconds since the epoch.
std::string IsoTime(double time);
// "HH:MM:SS": local clock time of seconds since the epoch.
std::string ClockText(double time);
// A length of time as a clock shows it: "0:07", "12:30", "1:02:03" (whole seconds, down).
std::string DurationText(double seconds);

} // namespace watch
