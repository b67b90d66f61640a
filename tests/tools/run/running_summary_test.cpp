// The summary kept as samples arrive against the summary computed over all the samples of
// a crafted run at once, and the bounded counts of failure texts.
#include "tests/tools/crafted_run.h"
#include "tools/run/running_summary.h"
#include "tools/report/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using watch::Sample;
using watch_test::Failed;
using watch_test::Good;
using watch_test::kNoon;

// Measurement 0 a value that grows, 1 a rate that fails now and then, 2 a value that
// always fails, 3 never reports, 4 a rate whose failed samples are marked as values;
// samples of measurement 7 (not watched) come in between.
std::vector<Sample> CraftedRun() {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::vector<Sample> samples;
    for (int t = 0; t < 600; ++t) {
        const double time = kNoon + t;
        samples.push_back(Good(0, time, 1e9 + t * 1234.5 + spread(random) / 1e3));
        if (t % 17 == 3)
            samples.push_back(Failed(1, time, t % 2 == 0 ? "ORA-03113: end-of-file" : "timeout"));
        else
            samples.push_back(Good(1, time, spread(random), true));
        samples.push_back(Failed(2, time, "ORA-00942 at " + std::to_string(t % 5)));
        if (t % 50 == 0)
            samples.push_back(Good(7, time, 1));
        Sample rate = t % 9 == 0 ? Failed(4, time, "no row") : Good(4, time, t * 0.001, true);
        samples.push_back(rate);
    }
    return samples;
}

// The nearest-rank percentile: the smallest good sample that at least q of them are less
// than or equal to.
double NearestRank(std::vector<double> good, double q) {
    std::sort(good.begin(), good.end());
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(good.size())));
    return good[std::max<size_t>(rank, 1) - 1];
}

// The summary as one pass over every sample of the run computes it.
std::vector<watch::Statistics> AllAtOnce(const std::vector<Sample> &samples, size_t measurements) {
    std::vector<watch::Statistics> all(measurements);
    for (size_t m = 0; m < measurements; ++m) {
        std::vector<double> good;
        for (const Sample &s : samples) {
            if (s.measurement != m)
                continue;
            all[m].isRate = s.isRate;
            if (s.failed) {
                ++all[m].errors;
                all[m].lastError = s.error;
            } else {
                good.push_back(s.value);
            }
        }
        all[m].samples = good.size();
        if (good.empty())
            continue;
        all[m].min = *std::min_element(good.begin(), good.end());
        all[m].max = *std::max_element(good.begin(), good.end());
        double sum = 0;
        for (double v : good)
            sum += v;
        all[m].mean = sum / static_cast<double>(good.size());
        all[m].p50 = NearestRank(good, 0.50);
        all[m].p95 = NearestRank(good, 0.95);
        all[m].p99 = NearestRank(good, 0.99);
        all[m].first = good.front();
        all[m].last = good.back();
    }
    return all;
}

std::string Printed(const std::vector<watch::Statistics> &statistics) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    watch::PrintSummary(out, {"size", "commits", "broken", "quiet", "rows per second"}, statistics);
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    return printed;
}

TEST(RunningSummary, EqualsTheSummaryOfAllSamplesInAnyBatches) {
    const auto samples = CraftedRun();
    const auto expected = AllAtOnce(samples, 5);
    // Taken in batches of 1, of 7 and all at once: the batches the main loop happens to
    // take change nothing.
    for (size_t batch : {size_t{1}, size_t{7}, samples.size()}) {
        SCOPED_TRACE(batch);
        watch::RunningSummary summary(5);
        for (size_t at = 0; at < samples.size(); at += batch) {
            const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + batch, samples.size()));
            summary.Add(std::vector<Sample>(samples.begin() + static_cast<std::ptrdiff_t>(at), end));
        }
        const auto figures = summary.Figures();
        ASSERT_EQ(figures.size(), 5u);
        for (size_t m = 0; m < 5; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(figures[m].samples, expected[m].samples);
            EXPECT_EQ(figures[m].errors, expected[m].errors);
            EXPECT_EQ(figures[m].min, expected[m].min);
            EXPECT_EQ(figures[m].max, expected[m].max);
            EXPECT_DOUBLE_EQ(figures[m].mean, expected[m].mean);
            // A run this short has exact percentiles.
            EXPECT_EQ(figures[m].p50, expected[m].p50);
            EXPECT_EQ(figures[m].p95, expected[m].p95);
            EXPECT_EQ(figures[m].p99, expected[m].p99);
            EXPECT_EQ(figures[m].first, expected[m].first);
            EXPECT_EQ(figures[m].last, expected[m].last);
            EXPECT_EQ(figures[m].isRate, expected[m].isRate);
            EXPECT_EQ(figures[m].lastError, expected[m].lastError);
        }
        EXPECT_EQ(Printed(figures), Printed(expected));
        EXPECT_EQ(summary.arrived(), samples.size());
    }
}

// A measurement is a rate when a good sample of it was one; a failed sample's kind says
// nothing.
TEST(RunningSummary, RateComesFromGoodSamplesOnly) {
    watch::RunningSummary summary(3);
    Sample failedRate = Failed(2, kNoon, "x");
    failedRate.isRate = true;
    summary.Add({Good(0, kNoon, 1, true), Good(1, kNoon, 1), failedRate});
    EXPECT_TRUE(summary.HasRateSamples(0));
    EXPECT_FALSE(summary.HasRateSamples(1));
    EXPECT_FALSE(summary.HasRateSamples(2));
}

// The failures over time: first and last failed sample, and the outages (failed samples
// with no good one between them), each lasting to the good sample that ends it or, at the
// end of the run, to its last failed sample.
TEST(RunningSummary, OutagesFromFirstFailureToTheGoodSampleAfter) {
    struct Case {
        const char *samples; // one per second: g good, f failed
        size_t outages;
        double longest, first, last;
    };
    const Case cases[] = {
        {"gggg", 0, 0, 0, 0},
        {"gffg", 1, 2, 1, 2},
        {"fgfffgg", 2, 3, 0, 4},
        {"ggff", 1, 1, 2, 3},
        {"f", 1, 0, 0, 0},
        {"gfgffffgf", 3, 4, 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.samples);
        watch::RunningSummary summary(1);
        std::vector<Sample> samples;
        for (size_t i = 0; c.samples[i] != '\0'; ++i) {
            const double time = kNoon + static_cast<double>(i);
            samples.push_back(c.samples[i] == 'g' ? Good(0, time, 1) : Failed(0, time, "down"));
        }
        summary.Add(samples);
        const auto s = summary.Figures().at(0);
        EXPECT_EQ(s.outages, c.outages);
        EXPECT_EQ(s.longestOutage, c.longest);
        if (c.outages > 0) {
            EXPECT_EQ(s.firstFailure, kNoon + c.first);
            EXPECT_EQ(s.lastFailure, kNoon + c.last);
        }
    }
}

TEST(FailureTexts, CountsTheFirstDistinctTextsAndTheRestTogether) {
    watch::FailureTexts texts;
    const size_t kept = watch::FailureTexts::kKeptTexts;
    // Texts 0 to kept+3, text i failing i % 4 + 1 times, the later ones earlier in time.
    for (size_t i = 0; i < kept + 4; ++i) {
        for (size_t n = 0; n <= i % 4; ++n)
            texts.Add("text " + std::to_string(100 + i), kNoon + 1000 - static_cast<double>(i * 10 + n));
    }
    texts.Add("text 100", kNoon - 5); // an earlier time counts as the first
    const auto ordered = texts.MostFrequentFirst();
    ASSERT_EQ(ordered.size(), kept);
    size_t othersExpected = 0;
    for (size_t i = kept; i < kept + 4; ++i)
        othersExpected += i % 4 + 1;
    EXPECT_EQ(texts.otherSamples(), othersExpected);
    for (size_t i = 1; i < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i].text);
        EXPECT_GE(ordered[i - 1].count, ordered[i].count);
        if (ordered[i - 1].count == ordered[i].count) {
            EXPECT_LT(ordered[i - 1].text, ordered[i].text);
        }
    }
    EXPECT_EQ(ordered[0].text, "text 103"); // 4 samples, the first text that has them
    EXPECT_EQ(ordered[0].count, 4u);
    const auto first = std::find_if(ordered.begin(), ordered.end(),
                                    [](const auto &t) { return t.text == "text 100"; });
    ASSERT_NE(first, ordered.end());
    EXPECT_EQ(first->count, 2u);
    EXPECT_EQ(first->first, kNoon - 5);
    EXPECT_TRUE(std::none_of(ordered.begin(), ordered.end(), [kept](const auto &t) {
        return t.text == "text " + std::to_string(100 + kept);
    }));
}

TEST(FailureTexts, RunningSummaryCountsEachMeasurementsOwn) {
    watch::RunningSummary summary(2);
    summary.Add({Failed(0, kNoon, "a"), Failed(1, kNoon, "b"), Failed(0, kNoon + 1, "a"),
                 Good(0, kNoon + 2, 1)});
    const auto zero = summary.Failures(0).MostFrequentFirst();
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].text, "a");
    EXPECT_EQ(zero[0].count, 2u);
    EXPECT_EQ(zero[0].first, kNoon);
    ASSERT_EQ(summary.Failures(1).MostFrequentFirst().size(), 1u);
    EXPECT_EQ(summary.Failures(1).MostFrequentFirst()[0].text, "b");
}

} // namespace
