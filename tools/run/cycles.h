// The sampling cycles of a run as the host sees them, told apart by the samples: a cycle
// is the samples that arrive together, one per measurement. Keeps the running figures of
// all cycles (RunDetails::cycles, the summary's cycle line) and only the cycles not yet
// handed out (the JSON lines), so a run of any length holds a few cycles at most.
// A cycle lasts from its first sample's time (read just before the statement that
// produced it ran) to the latest time one of its samples was handed over by the monitor
// (after the statement that produced it), so that its seconds are what the cycle took
// even when all its values come from one statement and carry one time.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/sample_log.h"

#include <vector>

namespace watch {

class CycleTracker {
public:
    // interval: the seconds the cycles are meant to be apart. measurements: how many
    // measurements report, at most once each per cycle (the active ones); a cycle that
    // holds a sample of each is complete at once. 0: not known, so a cycle is complete
    // only when the next one begins or the run ends.
    explicit CycleTracker(double interval, size_t measurements = 0)
        : interval_(interval), measurements_(measurements) {}

    // Takes samples in arrival order. A sample begins a new cycle when its measurement
    // already has one in the current cycle, or when it comes more than half an interval
    // after the cycle's latest sample. A cycle is late when it began more than half an
    // interval after it was due (one interval after the previous cycle began).
    void Add(const std::vector<Sample> &samples);
    // Add, and each sample's cycle set to the number of the cycle it belongs to.
    void Number(std::vector<Sample> &samples);

    // The cycles not handed out before that are complete, in order: every one but the
    // current, and the current too when it holds a sample of every measurement (no
    // further sample can join it) or withCurrent (the run has ended). None of them is kept: the host takes them at every
    // pass of its loop, whether it writes them or not, so that they do not pile up.
    std::vector<Cycle> TakeComplete(bool withCurrent);

    // The figures of every cycle so far, the current one included.
    CycleFigures Figures() const;

private:
    void Close(); // the current cycle is over: into the figures and the cycles to hand out
    size_t Take(const Sample &sample); // the number of the sample's cycle

    double interval_;
    size_t measurements_;
    bool any_ = false;
    Cycle current_;
    size_t handedOut_ = 0;      // the number of the last cycle handed out
    std::vector<Cycle> closed_; // closed and not handed out yet
    // Of the closed cycles: their count, total and longest spread, and how many were late.
    CycleFigures closedFigures_;
    double closedSeconds_ = 0;
    // seenIn_[m]: the number of the last cycle that holds a sample of measurement m.
    std::vector<size_t> seenIn_;
    double latest_ = 0; // time of the current cycle's latest sample
    size_t inCurrent_ = 0; // the measurements that have a sample in the current cycle
};

// The figures of the given cycles.
CycleFigures FiguresOf(const std::vector<Cycle> &cycles);

} // namespace watch
