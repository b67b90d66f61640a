// The end-of-run summary printed per measurement: samples, failed samples and the last
// failure's text; for a rate per second the min, mean and max of the good samples, for a
// value also its change over the run (last good minus first good), which says more of a
// running total than its mean. The figures come from RunningSummary.
#pragma once

#include "tools/watch/run_details.h"
#include "tools/watch/running_summary.h"

#include <cstdio>
#include <string>
#include <vector>

namespace watch {

void PrintSummary(std::FILE *out, const std::vector<std::string> &names,
                  const std::vector<Statistics> &statistics);

// "Run: SERVER as USER (PostgreSQL V), HH:MM:SS to HH:MM:SS" on one line.
void PrintRunDetails(std::FILE *out, const RunDetails &details);

// "Cycles: N (every I s), L late" on one line.
void PrintCycleFigures(std::FILE *out, const CycleFigures &figures, double interval);

} // namespace watch
