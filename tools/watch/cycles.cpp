/*
 * Groups samples into cycles as they arrive and sums the cycles up into counts, mean and maximum
 * durations, and a count of late cycles.
 */
#include "tools/watch/cycles.h"

#include <algorithm>

namespace watch {

void CycleTracker::Add(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        const bool seen =
            std::find(current_.begin(), current_.end(), sample.measurement) != current_.end();
        // Example with interval 10: the cycle's latest sample at 100.0 and a sample at 105.1
        // starts a new cycle (5.1 > 5), while one at 104.9 joins the current cycle unless its
        // measurement was already seen in it.
        if (cycles_.empty() || seen || sample.time - latest_ > interval_ / 2) {
            Cycle cycle;
            cycle.number = cycles_.size() + 1;
            cycle.start = sample.time;
            if (!cycles_.empty())
                cycle.late = sample.time > cycles_.back().start + interval_ * 1.5;
            cycles_.push_back(cycle);
            current_.clear();
            latest_ = sample.time;
        }
        Cycle &cycle = cycles_.back();
        current_.push_back(sample.measurement);
        latest_ = std::max(latest_, sample.time);
        // A cycle's seconds span from its first sample to its latest one, so a cycle with a single
        // sample lasts 0.
        cycle.seconds = latest_ - cycle.start;
    }
}

CycleFigures FiguresOf(const std::vector<Cycle> &cycles) {
    CycleFigures figures;
    double total = 0;
    for (const Cycle &cycle : cycles) {
        ++figures.cycles;
        total += cycle.seconds;
        figures.maxSeconds = std::max(figures.maxSeconds, cycle.seconds);
        figures.late += cycle.late ? 1 : 0;
    }
    // With no cycles the mean stays 0 instead of dividing by zero.
    if (figures.cycles > 0)
        figures.meanSeconds = total / static_cast<double>(figures.cycles);
    return figures;
}

} // namespace watch
