// Percentiles of one measurement's good samples in bounded memory. While a measurement has
// at most kExactSamples samples they are kept and its percentiles are exact; the sample
// after that moves them all into a log-scale histogram whose buckets are kRelativeError
// wide, and from then on every percentile is within kRelativeError of the exact one
// (relative to its magnitude). Magnitudes below kSmallest count as zero; those above
// kLargest share the top bucket (the estimate is then held within min and max). The
// histogram holds the buckets between the lowest and the highest sample taken, at most
// the fixed count that spans kSmallest to kLargest on both sides of zero.
// Percentiles are by nearest rank: p(q) is the smallest sample that at least q of all
// samples are less than or equal to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace watch {

class Quantiles {
public:
    static constexpr size_t kExactSamples = 4096;
    static constexpr double kRelativeError = 0.01;
    static constexpr double kSmallest = 1e-9;
    static constexpr double kLargest = 1e18;

    // Takes one sample; a NaN is left out (it has no place in an order).
    void Add(double value);
    // The q-quantile (0 < q <= 1) of the samples taken; 0 when there were none.
    double Quantile(double q) const;

    size_t count() const { return count_; }
    bool exact() const { return window_.empty(); }
    // The bytes the estimator holds beyond its own object: never more than the larger of
    // the exact samples and the whole histogram, however many samples it took.
    size_t heldBytes() const;

private:
    void MoveToHistogram();
    void Count(double value);
    // Widens the histogram's window to hold the slots from first to end (exclusive).
    void Widen(size_t first, size_t end);

    std::vector<double> exact_;
    // The histogram's slots run from the largest negative magnitude through zero to the
    // largest positive one; the window holds the counts of the slots from firstSlot_ on.
    // A slot counts up to 4·10^9 samples: over a century at one sample a second.
    std::vector<uint32_t> window_;
    size_t firstSlot_ = 0;
    size_t count_ = 0;
    double min_ = 0, max_ = 0;
};

} // namespace watch
