// The end-of-run summary printed per measurement, one row each: samples, failed samples;
// min, mean, 50th, 95th and 99th percentiles and max of the good samples, and for a value
// (not a rate per second) its change over the run (last good minus first good), which
// says more of a running total than its mean. The figures come from RunningSummary.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/running_summary.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace watch {

// columns: those of the terminal the summary is printed on. No line is then wider than
// one column less (see FittingWidth): the less important columns give way and the names
// are shortened in the middle (see LayoutSummary). Without it, every column and whole names.
void PrintSummary(std::FILE *out, const std::vector<std::string> &names,
                  const std::vector<Statistics> &statistics,
                  std::optional<size_t> columns = std::nullopt);

// "Run: SERVER as USER (PostgreSQL V), HH:MM:SS to HH:MM:SS" on one line. columns: those of
// the terminal it is printed on; a line that would not fit (FittingWidth) is broken
// between its parts, the lines after the first indented under the server, and a part
// wider than a line (a long connection string) is shortened in the middle. A run that a
// signal cut short gets a line that says so: "Interrupted by Ctrl-C (SIGINT) at HH:MM:SS,
// after S s".
void PrintRunDetails(std::FILE *out, const RunDetails &details,
                     std::optional<size_t> columns = std::nullopt);

// The lines PrintRunDetails prints, without their line breaks.
std::vector<std::string> RunDetailsLines(const RunDetails &details,
                                         std::optional<size_t> columns = std::nullopt);

// "Cycles: N (every I s), L late" on one line.
void PrintCycleFigures(std::FILE *out, const CycleFigures &figures, double interval);

} // namespace watch
