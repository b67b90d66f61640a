// Exact percentiles of the first samples, then a log-scale histogram of bounded size.
#include "tools/run/quantiles.h"

#include <algorithm>
#include <cmath>

namespace watch {

namespace {

// The ratio of one bucket's upper bound to its lower: a bucket's middle value (its
// representative) is then within kRelativeError of every value in it.
double LogGamma() {
    static const double logGamma =
        std::log((1 + Quantiles::kRelativeError) / (1 - Quantiles::kRelativeError));
    return logGamma;
}

// The exponent of the lowest magnitude bucket, (gamma^(e-1), gamma^e], and the count of
// magnitude buckets up to the one that holds kLargest.
long FirstExponent() {
    static const long first =
        static_cast<long>(std::ceil(std::log(Quantiles::kSmallest) / LogGamma()));
    return first;
}

size_t MagnitudeBuckets() {
    static const long last =
        static_cast<long>(std::ceil(std::log(Quantiles::kLargest) / LogGamma()));
    static const size_t buckets = static_cast<size_t>(last - FirstExponent() + 1);
    return buckets;
}

// The slot of a value: negative magnitudes below the middle (the largest first), zero in
// the middle, positive magnitudes above it.
size_t Slot(double value) {
    const size_t zero = MagnitudeBuckets();
    const double magnitude = std::fabs(value);
    if (magnitude < Quantiles::kSmallest)
        return zero;
    const double exponent =
        std::ceil(std::log(magnitude) / LogGamma()) - static_cast<double>(FirstExponent());
    const auto bucket =
        static_cast<size_t>(std::clamp(exponent, 0.0, static_cast<double>(zero - 1)));
    return value > 0 ? zero + 1 + bucket : zero - 1 - bucket;
}

// The value a slot stands for: the middle of its bucket, 2 gamma^e / (1 + gamma).
double Representative(size_t slot) {
    const size_t zero = MagnitudeBuckets();
    if (slot == zero)
        return 0;
    const size_t bucket = slot > zero ? slot - zero - 1 : zero - 1 - slot;
    const double exponent = static_cast<double>(static_cast<long>(bucket) + FirstExponent());
    const double gamma = std::exp(LogGamma());
    const double middle = 2 * std::exp(exponent * LogGamma()) / (1 + gamma);
    return slot > zero ? middle : -middle;
}

size_t Slots() { return 2 * MagnitudeBuckets() + 1; }

// The slots a window widens by beyond the one it must hold, on the side it widens: fewer
// copies of the window while a measurement's range is still being found.
constexpr size_t kSpareSlots = 32;

} // namespace

void Quantiles::Add(double value) {
    if (std::isnan(value))
        return;
    min_ = count_ == 0 ? value : std::min(min_, value);
    max_ = count_ == 0 ? value : std::max(max_, value);
    ++count_;
    if (exact() && exact_.size() < kExactSamples) {
        exact_.push_back(value);
        return;
    }
    if (exact())
        MoveToHistogram();
    Count(value);
}

void Quantiles::MoveToHistogram() {
    const auto [low, high] = std::minmax_element(exact_.begin(), exact_.end());
    firstSlot_ = Slot(*low);
    window_.assign(Slot(*high) - firstSlot_ + 1, 0);
    for (double value : exact_)
        Count(value);
    exact_.clear();
    exact_.shrink_to_fit();
}

void Quantiles::Count(double value) {
    const size_t slot = Slot(value);
    if (slot < firstSlot_)
        Widen(slot > kSpareSlots ? slot - kSpareSlots : 0, firstSlot_ + window_.size());
    else if (slot >= firstSlot_ + window_.size())
        Widen(firstSlot_, std::min(slot + 1 + kSpareSlots, Slots()));
    ++window_[slot - firstSlot_];
}

void Quantiles::Widen(size_t first, size_t end) {
    std::vector<uint32_t> wider(end - first, 0);
    std::copy(window_.begin(), window_.end(),
              wider.begin() + static_cast<std::ptrdiff_t>(firstSlot_ - first));
    window_ = std::move(wider);
    firstSlot_ = first;
}

double Quantiles::Quantile(double q) const {
    if (count_ == 0)
        return 0;
    const double wanted = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count_));
    const size_t rank = std::clamp<size_t>(static_cast<size_t>(wanted), 1, count_);
    if (rank == 1)
        return min_;
    if (rank == count_)
        return max_;
    if (exact()) {
        std::vector<double> sorted = exact_;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                         sorted.end());
        return sorted[rank - 1];
    }
    size_t seen = 0;
    for (size_t at = 0; at < window_.size(); ++at) {
        seen += window_[at];
        if (seen >= rank)
            return std::clamp(Representative(firstSlot_ + at), min_, max_);
    }
    return max_;
}

size_t Quantiles::heldBytes() const {
    return exact_.capacity() * sizeof(double) + window_.capacity() * sizeof(uint32_t);
}

} // namespace watch
