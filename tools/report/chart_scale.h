// The axes of the chart: the value axis of a panel, the clock-time axis that all panels
// share, and the short labels of their ticks.
#pragma once

#include "tools/text/units.h"

#include <string>
#include <vector>

namespace watch {

struct ValueAxis {
    double low = 0, high = 1;  // the ends of the axis, low < high
    double step = 1;           // the distance between two ticks
    std::vector<double> ticks; // low, low + step, ... high
};

// The value axis of a panel whose good samples lie between `least` and `most`. It always
// takes in zero, so that a change shows in proportion to the value (a database that grows
// from 39.2M to 41.4M bytes is not a steep climb): a non-negative series starts at 0 and a
// constant one gets 0..value, 0..1 when it is zero. The ends and the step are multiples of
// 1, 2 or 5 times a power of ten, for bytes of a power of 1024 (10 MiB, 512 KiB), about
// five steps from end to end.
ValueAxis ValueAxisOf(double least, double most, Unit unit);

// A tick value in a compact form, with the decimals that `step` needs and no more: "0",
// "750", "12k", "3.4M", "-1.5G"; bytes in binary units: "512 B", "1.5 MiB".
std::string TickLabel(double value, double step, Unit unit);

// The ticks of a clock-time axis from `low` to `high` (seconds since the epoch): round
// local times (every 1, 2, 5, 10, 15 or 30 seconds, 1, 2, 5, 10, 15 or 30 minutes, 1, 2,
// 3, 6 or 12 hours, or days), the smallest such step that gives at most `most` ticks.
std::vector<double> TimeTicks(double low, double high, size_t most);

// The ticks of an elapsed-time axis from `low` to `high` (seconds since the epoch) that
// counts from `origin`: origin plus whole multiples of a round step (1, 2, 5, 10, 15 or 30
// seconds, 1, 2, 5, 10, 15 or 30 minutes, 1, 2, 3, 6 or 12 hours, or days), the smallest
// that gives at most `most` ticks.
std::vector<double> ElapsedTicks(double origin, double low, double high, size_t most);

// "HH:MM:SS" in local time.
std::string ClockLabel(double time);

// Seconds since the start as a load generator's progress lines count them: "0 s", "15 s",
// "3600 s".
std::string ElapsedLabel(double seconds);

// The local clock's distance from UTC at `time`: "UTC+01:00", "UTC-05:30", "UTC".
std::string UtcOffsetLabel(double time);

} // namespace watch
