// The sampling interval of a watch run. The host does not sample on its own: it paces the
// monitor, whose batched cycles then run at the run's interval and compute every rate
// over that interval (DBGAUGE_SAMPLING_RATE, read by InitMonitor). Without --interval the
// run shows the interval the monitor keeps by itself.
#pragma once

#include <optional>
#include <string>

namespace watch {

// The interval bounds the monitor accepts from a host, in seconds.
double MinimumInterval();
double MaximumInterval();

// A number of seconds given on the command line: a finite decimal number, zero allowed
// only when allowZero; nothing for anything else (inf, nan, negative, not a number).
std::optional<double> ParseSeconds(const std::string &text, bool allowZero);

// --duration as given: seconds as ParseSeconds takes them (zero allowed), or a number
// followed by its unit, "s", "m" or "h" ("30s", "1m", "1.5h").
std::optional<double> ParseDuration(const std::string &text);

// --interval as given: seconds from MinimumInterval() to MaximumInterval(), else nothing.
std::optional<double> ParseInterval(const std::string &text);

// Asks the monitor to sample every `seconds` (a value ParseInterval accepted). Call before
// InitMonitor and before the process starts a thread: it changes the environment.
void PaceMonitorAt(double seconds);

// The interval the monitor samples at when the host does not pace it: what the
// environment sets (DBGAUGE_SAMPLING_RATE, when in range), else the SamplingRate of the
// configuration file (a rate that is not a positive number of seconds samples every second).
double MonitorInterval(const std::string &configurationFile);

} // namespace watch
