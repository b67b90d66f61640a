/*
 * Groups samples, in arrival order, into numbered cycles and keeps running figures over them. Take
 * decides for each sample whether a new cycle begins, closes the previous cycle into the closed
 * figures and the queue, and widens the current cycle's spread. TakeComplete empties the queue and
 * may add the open cycle; handedOut_ keeps any cycle from going out twice. Figures adds the open
 * cycle to the closed figures without changing any state.
 */
#include "tools/run/cycles.h"

#include <algorithm>

namespace watch {

namespace {

// Adds one cycle to the figures; total is the sum of their spreads so far.
void Count(CycleFigures &figures, double &total, const Cycle &cycle) {
    ++figures.cycles;
    total += cycle.seconds;
    figures.maxSeconds = std::max(figures.maxSeconds, cycle.seconds);
    figures.late += cycle.late ? 1 : 0;
}

void SetMean(CycleFigures &figures, double total) {
    if (figures.cycles > 0)
        figures.meanSeconds = total / static_cast<double>(figures.cycles);
}

// When a sample was last part of its cycle: when the monitor handed it over, or its own
// time where that is not known.
double EndOf(const Sample &sample) { return std::max(sample.time, sample.arrived); }

} // namespace

void CycleTracker::Close() {
    Count(closedFigures_, closedSeconds_, current_);
    // A cycle handed out while still open, because it was already whole, counts in the figures but
    // is not queued again.
    if (current_.number > handedOut_)
        closed_.push_back(current_);
}

void CycleTracker::Add(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples)
        Take(sample);
}

void CycleTracker::Number(std::vector<Sample> &samples) {
    for (Sample &sample : samples)
        sample.cycle = Take(sample);
}

size_t CycleTracker::Take(const Sample &sample) {
    if (sample.measurement >= seenIn_.size())
        seenIn_.resize(sample.measurement + 1, 0);
    // seenIn_ starts at 0 and cycle numbers start at 1, so a measurement with no sample yet is
    // never seen.
    const bool seen = any_ && seenIn_[sample.measurement] == current_.number;
    if (!any_ || seen || sample.time - latest_ > interval_ / 2) {
        Cycle cycle;
        cycle.number = any_ ? current_.number + 1 : 1;
        cycle.start = sample.time;
        if (any_) {
            // For example, with an interval of 10 and a start of 100, a cycle beginning at 116 is
            // late, and one at 114 is not.
            cycle.late = sample.time > current_.start + interval_ * 1.5;
            Close();
        }
        current_ = cycle;
        any_ = true;
        latest_ = sample.time;
        inCurrent_ = 0;
    }
    seenIn_[sample.measurement] = current_.number;
    ++inCurrent_;
    latest_ = std::max(latest_, sample.time);
    // The max keeps the spread from shrinking when a later sample ends earlier.
    current_.seconds = std::max(current_.seconds, EndOf(sample) - current_.start);
    return current_.number;
}

std::vector<Cycle> CycleTracker::TakeComplete(bool withCurrent) {
    std::vector<Cycle> complete;
    complete.swap(closed_);
    // When measurements_ is 0, whole is false, so the open cycle waits for withCurrent.
    const bool whole = measurements_ > 0 && inCurrent_ >= measurements_;
    if ((withCurrent || whole) && any_ && current_.number > handedOut_)
        complete.push_back(current_);
    if (!complete.empty())
        handedOut_ = complete.back().number;
    return complete;
}

CycleFigures CycleTracker::Figures() const {
    CycleFigures figures = closedFigures_;
    double total = closedSeconds_;
    if (any_)
        Count(figures, total, current_);
    SetMean(figures, total);
    return figures;
}

CycleFigures FiguresOf(const std::vector<Cycle> &cycles) {
    CycleFigures figures;
    double total = 0;
    for (const Cycle &cycle : cycles)
        Count(figures, total, cycle);
    SetMean(figures, total);
    return figures;
}

} // namespace watch
