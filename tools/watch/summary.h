// The end-of-run summary per measurement: samples, failed samples and the last failure's
// text; for a rate per second the min, mean and max of the good samples, for a value also
// its change over the run (last good minus first good), which says more of a running
// total than its mean.
#pragma once

#include "tools/watch/cycles.h"
#include "tools/watch/sample_log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace watch {

struct Statistics {
    size_t samples = 0; // good samples
    size_t errors = 0;  // failed samples
    double min = 0, mean = 0, max = 0;
    double first = 0, last = 0; // the first and the last good sample
    bool isRate = false;        // the samples were rates per second
    std::string lastError;      // the text of the last failed sample

    double change() const { return last - first; }
};

std::vector<Statistics> Summarise(const std::vector<Sample> &samples, size_t measurements);

void PrintSummary(std::FILE *out, const std::vector<std::string> &names,
                  const std::vector<Statistics> &statistics);

// "Run: SERVER as USER (PostgreSQL V), HH:MM:SS to HH:MM:SS" on one line.
void PrintRunDetails(std::FILE *out, const RunDetails &details);

// "Cycles: N (every I s), L late" on one line.
void PrintCycleFigures(std::FILE *out, const CycleFigures &figures, double interval);

} // namespace watch
