// The sampling cycles of a run as the host sees them, told apart by the samples: a cycle
// is the samples that arrive together, one per measurement. Feeds RunDetails::cycles and
// the cycle figures of the summary.
#pragma once

#include "tools/watch/run_details.h"
#include "tools/watch/sample_log.h"

#include <vector>

namespace watch {

class CycleTracker {
public:
    // interval: the seconds the cycles are meant to be apart.
    explicit CycleTracker(double interval) : interval_(interval) {}

    // Takes samples in arrival order. A sample begins a new cycle when its measurement
    // already has one in the current cycle, or when it comes more than half an interval
    // after the cycle's latest sample. A cycle is late when it began more than half an
    // interval after it was due (one interval after the previous cycle began).
    void Add(const std::vector<Sample> &samples);

    const std::vector<Cycle> &cycles() const { return cycles_; }

private:
    double interval_;
    std::vector<Cycle> cycles_;
    std::vector<size_t> current_; // measurements seen in the last cycle
    double latest_ = 0;           // time of the last cycle's latest sample
};

struct CycleFigures {
    size_t cycles = 0;
    double meanSeconds = 0, maxSeconds = 0;
    size_t late = 0;
};

CycleFigures FiguresOf(const std::vector<Cycle> &cycles);

} // namespace watch
