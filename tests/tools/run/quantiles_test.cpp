// Percentiles in bounded memory against the exact percentiles of the same samples: exact
// while a measurement has few samples, within the documented relative error after, and a
// memory that stays the same however many samples arrive.
#include "tools/run/quantiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using watch::Quantiles;

constexpr double kLevels[] = {0.5, 0.95, 0.99};

// The nearest-rank percentile of the samples: the smallest one that at least q of them
// are less than or equal to.
double NearestRank(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::max<size_t>(rank, 1) - 1];
}

Quantiles Fed(const std::vector<double> &samples) {
    Quantiles quantiles;
    for (double v : samples)
        quantiles.Add(v);
    return quantiles;
}

TEST(Quantiles, FewSamplesGiveExactPercentiles) {
    std::vector<double> hundred;
    for (int i = 1; i <= 100; ++i)
        hundred.push_back(i);
    std::shuffle(hundred.begin(), hundred.end(), std::mt19937(7));
    std::vector<double> full; // as many as are kept exact, with negatives, zeros and ties
    std::mt19937 random(11);
    std::uniform_int_distribution<int> small(-50, 50);
    for (size_t i = 0; i < Quantiles::kExactSamples; ++i)
        full.push_back(i % 5 == 0 ? 0.0 : small(random) * 1.37);
    const struct {
        std::string name;
        std::vector<double> samples;
        double p50, p95, p99;
    } cases[] = {
        {"one", {42}, 42, 42, 42},
        {"five", {5, 1, 3, 2, 4}, 3, 5, 5},
        {"1 to 100 shuffled", hundred, 50, 95, 99},
        {"negatives and zero", {-3, 0, -1e-12, 7.5, -200, 0}, -1e-12, 7.5, 7.5},
        {"ties", {2, 2, 2, 9}, 2, 9, 9},
        {"full", full, NearestRank(full, 0.5), NearestRank(full, 0.95), NearestRank(full, 0.99)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Quantiles quantiles = Fed(c.samples);
        EXPECT_TRUE(quantiles.exact());
        EXPECT_EQ(quantiles.Quantile(0.50), c.p50);
        EXPECT_EQ(quantiles.Quantile(0.95), c.p95);
        EXPECT_EQ(quantiles.Quantile(0.99), c.p99);
    }
}

TEST(Quantiles, NoSampleGivesZeroAndNaNIsLeftOut) {
    Quantiles quantiles;
    EXPECT_EQ(quantiles.Quantile(0.5), 0);
    quantiles.Add(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(quantiles.count(), 0u);
    quantiles.Add(3);
    quantiles.Add(std::numeric_limits<double>::quiet_NaN());
    quantiles.Add(1);
    EXPECT_EQ(quantiles.count(), 2u);
    EXPECT_EQ(quantiles.Quantile(0.5), 1);
    EXPECT_EQ(quantiles.Quantile(0.99), 3);
}

// 100,000 samples of known distributions: every percentile within the relative error of
// the exact one, zero exactly where it is zero.
TEST(Quantiles, LongRunsAreWithinTheRelativeError) {
    std::mt19937_64 random(2026);
    std::lognormal_distribution<double> latency(2.0, 1.5);
    std::normal_distribution<double> around(0.0, 1000.0);
    std::exponential_distribution<double> rate(0.01);
    std::uniform_real_distribution<double> unit(0, 1);
    const struct {
        std::string name;
        std::function<double()> draw;
    } cases[] = {
        {"log-normal", [&] { return latency(random); }},
        {"normal around zero", [&] { return around(random); }},
        {"idle most of the time", [&] { return unit(random) < 0.6 ? 0.0 : rate(random); }},
        {"negative only", [&] { return -1e12 * latency(random); }},
        {"tiny rates", [&] { return 1e-7 * latency(random); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples(100000);
        for (double &v : samples)
            v = c.draw();
        const Quantiles quantiles = Fed(samples);
        EXPECT_FALSE(quantiles.exact());
        for (double q : kLevels) {
            SCOPED_TRACE(q);
            const double exact = NearestRank(samples, q);
            // A hair over the documented error for the rounding of a logarithm at a
            // bucket's edge.
            const double allowed = Quantiles::kRelativeError * 1.000001 * std::fabs(exact) +
                                   Quantiles::kSmallest;
            EXPECT_NEAR(quantiles.Quantile(q), exact, allowed);
        }
        EXPECT_EQ(quantiles.Quantile(1.0), *std::max_element(samples.begin(), samples.end()));
    }
}

// Samples of every magnitude and both signs fill the whole histogram at once: it then
// holds the same bytes however many more samples arrive.
TEST(Quantiles, MemoryStaysTheSameWhateverTheSamples) {
    Quantiles quantiles;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> any(-1e20, 1e20);
    std::uniform_int_distribution<int> exponent(-12, 20);
    auto draw = [&] { return any(random) * std::pow(10.0, exponent(random) - 20); };
    for (size_t i = 0; i < Quantiles::kExactSamples; ++i)
        quantiles.Add(draw());
    EXPECT_LE(quantiles.heldBytes(), Quantiles::kExactSamples * sizeof(double));
    quantiles.Add(draw());
    ASSERT_FALSE(quantiles.exact());
    const size_t held = quantiles.heldBytes();
    for (int i = 0; i < 1000000; ++i) {
        quantiles.Add(draw());
        if (i % 100000 == 0) {
            ASSERT_EQ(quantiles.heldBytes(), held) << "after " << i << " more samples";
        }
    }
    EXPECT_EQ(quantiles.heldBytes(), held);
    EXPECT_EQ(quantiles.count(), Quantiles::kExactSamples + 1 + 1000000);
    // The 1% buckets from 1e-9 to 1e18 on both sides of zero, 4 bytes each.
    EXPECT_LT(held, 26u * 1024u);
}

// Samples within a factor of two hold a few dozen buckets, however many arrive.
TEST(Quantiles, NarrowSamplesHoldFewBuckets) {
    Quantiles quantiles;
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> narrow(100, 200);
    for (int i = 0; i < 1000000; ++i) {
        quantiles.Add(narrow(random));
        if (!quantiles.exact()) {
            ASSERT_LE(quantiles.heldBytes(), 512u) << "after " << i << " samples";
        }
    }
    EXPECT_FALSE(quantiles.exact());
    EXPECT_NEAR(quantiles.Quantile(0.5), 150, 150 * 0.011);
}

} // namespace
