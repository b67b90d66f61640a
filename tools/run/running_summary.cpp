/*
 * Folds arriving samples into per-measurement running figures, so the end of a run needs none of
 * them stored. Add updates counts, extremes, the sum, the quantile estimator and the failure
 * bookkeeping; Figures derives mean and percentiles from that state on demand. The failing flag
 * and outageStart carry an outage across Add calls.
 */
#include "tools/run/running_summary.h"

#include <algorithm>

namespace watch {

RunningSummary::RunningSummary(size_t measurements) : measurements_(measurements) {}

void RunningSummary::Add(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        ++arrived_;
        // Counted before this check, so arrived() includes samples of measurements beyond the
        // watched ones.
        if (sample.measurement >= measurements_.size())
            continue;
        Measurement &m = measurements_[sample.measurement];
        Statistics &s = m.statistics;
        s.isRate = sample.isRate;
        if (sample.failed) {
            if (s.errors == 0)
                s.firstFailure = sample.time;
            s.lastFailure = sample.time;
            if (!m.failing) {
                m.failing = true;
                m.outageStart = sample.time;
                ++s.outages;
            }
            // Updated on every failure so that a run ending mid-outage keeps its length: failures
            // at 10 s and 12 s give 2 s.
            s.longestOutage = std::max(s.longestOutage, sample.time - m.outageStart);
            ++s.errors;
            s.lastError = sample.error;
            m.failures.Add(sample.error, sample.time);
            continue;
        }
        if (m.failing) {
            s.longestOutage = std::max(s.longestOutage, sample.time - m.outageStart);
            m.failing = false;
        }
        m.rate = m.rate || sample.isRate;
        // The first good sample seeds min and max, which keeps the zero defaults out of them.
        if (s.samples == 0)
            s.first = s.min = s.max = sample.value;
        s.min = std::min(s.min, sample.value);
        s.max = std::max(s.max, sample.value);
        s.last = sample.value;
        m.sum += sample.value;
        m.quantiles.Add(sample.value);
        ++s.samples;
    }
}

std::vector<Statistics> RunningSummary::Figures() const {
    std::vector<Statistics> figures;
    figures.reserve(measurements_.size());
    for (const Measurement &m : measurements_) {
        figures.push_back(m.statistics);
        // With no good sample, mean and percentiles stay 0 and no division by zero happens.
        if (m.statistics.samples == 0)
            continue;
        Statistics &s = figures.back();
        s.mean = m.sum / static_cast<double>(s.samples);
        s.p50 = m.quantiles.Quantile(0.50);
        s.p95 = m.quantiles.Quantile(0.95);
        s.p99 = m.quantiles.Quantile(0.99);
    }
    return figures;
}

} // namespace watch
