// The summary of each measurement, kept up to date as its samples arrive, so that the end
// of a run of any length needs none of them: good and failed samples, min, mean and max,
// the 50th, 95th and 99th percentiles (in bounded memory, see Quantiles), first and last
// good value, whether it is a rate, the last failure's text and the
// counted texts of its failures. Fed by the host's main loop only.
#pragma once

#include "tools/run/failure_texts.h"
#include "tools/run/quantiles.h"
#include "tools/run/sample_log.h"

#include <string>
#include <vector>

namespace watch {

// The end-of-run figures of one measurement.
struct Statistics {
    size_t samples = 0; // good samples
    size_t errors = 0;  // failed samples
    double min = 0, mean = 0, max = 0;
    double p50 = 0, p95 = 0, p99 = 0; // percentiles of the good samples
    double first = 0, last = 0; // the first and the last good sample
    bool isRate = false;        // the last sample was a rate per second
    std::string lastError;      // the text of the last failed sample
    // The failures over time: the first and the last failed sample, and the outages, each
    // a stretch of failed samples with no good one between them. An outage lasts from its
    // first failed sample to the good sample that ends it, or to its last failed sample
    // when the run ended in it.
    double firstFailure = 0, lastFailure = 0;
    size_t outages = 0;
    double longestOutage = 0; // seconds

    double change() const { return last - first; }
};

class RunningSummary {
public:
    explicit RunningSummary(size_t measurements);

    // Takes samples in arrival order; those of a measurement beyond the watched ones are
    // left out.
    void Add(const std::vector<Sample> &samples);

    // Per measurement, in the watched order.
    std::vector<Statistics> Figures() const;
    // True when a good sample of the measurement was a rate per second.
    bool HasRateSamples(size_t measurement) const { return measurements_.at(measurement).rate; }
    const FailureTexts &Failures(size_t measurement) const {
        return measurements_.at(measurement).failures;
    }
    size_t measurements() const { return measurements_.size(); }
    // Samples of all measurements taken so far, good and failed.
    size_t arrived() const { return arrived_; }

private:
    struct Measurement {
        Statistics statistics; // its mean and percentiles are left to Figures()
        double sum = 0;        // of the good samples
        bool rate = false;
        Quantiles quantiles; // of the good samples
        FailureTexts failures;
        bool failing = false;     // the last sample failed: an outage goes on
        double outageStart = 0;   // of the outage that goes on
    };
    std::vector<Measurement> measurements_;
    size_t arrived_ = 0;
};

} // namespace watch
