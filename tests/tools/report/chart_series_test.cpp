// The chart's bounded series: a run that fits is drawn from every sample; a long one is
// thinned to at most the bound per measurement, in time order, keeping its highest and
// lowest values, its failed samples' marks, its pauses and its unit.
#include "tests/tools/crafted_run.h"
#include "tools/report/chart_series.h"
#include "tools/report/svg_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using watch::Sample;
using watch_test::Failed;
using watch_test::Good;
using watch_test::kNoon;

constexpr size_t kBound = 64;

std::vector<Sample> Of(const std::vector<Sample> &samples, size_t measurement) {
    std::vector<Sample> of;
    for (const Sample &s : samples)
        if (s.measurement == measurement)
            of.push_back(s);
    return of;
}

// A run of two measurements a second apart, fed one cycle at a time: a wave of value with
// one peak and one trough, each with a failed sample beside it (which a group keeps before
// any other), failures far apart, and an outage of 40 s.
class LongRun : public ::testing::Test {
protected:
    static constexpr int kSeconds = 20000;
    static constexpr int kPeak = 12345, kTrough = 777;
    static constexpr int kOutageFrom = 9000, kOutageTo = 9040;

    LongRun() : series_(2, 1.0, kBound) {
        for (int t = 0; t < kSeconds; ++t) {
            if (t > kOutageFrom && t < kOutageTo)
                continue;
            const double time = kNoon + t;
            double value = 100 + 50 * std::sin(t / 300.0);
            if (t == kPeak)
                value = 1000;
            if (t == kTrough)
                value = -1000;
            std::vector<Sample> cycle;
            if (t % 4000 == 2000 || t == kPeak + 1 || t == kTrough - 1) {
                cycle.push_back(Failed(0, time, "ORA-03113 at " + std::to_string(t)));
                failedAt_.push_back(time);
            } else {
                cycle.push_back(Good(0, time, value));
            }
            cycle.push_back(Good(1, time, t % 2 == 0 ? 3.0 : 5.0, true));
            series_.Add(cycle);
            if (t % 997 == 0) {
                EXPECT_LE(Of(series_.Samples(), 0).size(), kBound) << "at " << t;
            }
        }
    }

    watch::ChartSeries series_;
    std::vector<double> failedAt_;
};

TEST_F(LongRun, KeepsAtMostTheBoundInTimeOrder) {
    const auto samples = series_.Samples();
    for (size_t m = 0; m < 2; ++m) {
        const auto points = Of(samples, m);
        EXPECT_LE(points.size(), kBound);
        EXPECT_GT(points.size(), kBound / 2 - 4) << "thinned by half, not more";
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](const Sample &a, const Sample &b) { return a.time < b.time; }));
        EXPECT_GE(series_.Stride(m), static_cast<size_t>(kSeconds) / kBound);
        // The last sample's time is in the series' last group.
        EXPECT_GE(points.back().time, kNoon + kSeconds - 1 - static_cast<double>(series_.Stride(m)));
    }
}

TEST_F(LongRun, KeepsTheExtremesAndTheFailedMarks) {
    const auto points = Of(series_.Samples(), 0);
    auto at = [&points](double time) {
        return std::find_if(points.begin(), points.end(), [time](const Sample &s) { return s.time == time; });
    };
    const auto peak = at(kNoon + kPeak), trough = at(kNoon + kTrough);
    ASSERT_NE(peak, points.end());
    EXPECT_EQ(peak->value, 1000);
    ASSERT_NE(trough, points.end());
    EXPECT_EQ(trough->value, -1000);
    for (double time : failedAt_) {
        const auto mark = at(time);
        ASSERT_NE(mark, points.end()) << "failed sample at " << time - kNoon;
        EXPECT_TRUE(mark->failed);
        EXPECT_EQ(mark->error, "ORA-03113 at " + std::to_string(static_cast<int>(time - kNoon)));
    }
    EXPECT_EQ(static_cast<size_t>(std::count_if(points.begin(), points.end(),
                                                [](const Sample &s) { return s.failed; })),
              failedAt_.size());
    // The rate alternating between 3 and 5 keeps both values, and its unit.
    const auto rates = Of(series_.Samples(), 1);
    EXPECT_TRUE(std::any_of(rates.begin(), rates.end(), [](const Sample &s) { return s.value == 3; }));
    EXPECT_TRUE(std::any_of(rates.begin(), rates.end(), [](const Sample &s) { return s.value == 5; }));
    EXPECT_TRUE(watch::SeriesUnitOf("commits", series_.Samples(), 1).perSecond);
}

TEST_F(LongRun, KeepsTheOutageAsALineBreak) {
    const auto points = Of(series_.Samples(), 0);
    size_t breaks = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        if (!points[i].pauseBefore)
            continue;
        ++breaks;
        EXPECT_LE(points[i - 1].time, kNoon + kOutageFrom);
        EXPECT_GE(points[i].time, kNoon + kOutageTo);
    }
    EXPECT_EQ(breaks, 1u);
    // The chart draws the two sides of the outage as two lines (the failed samples break
    // it too).
    const std::string svg = watch::SvgChart({"wave"}, points, watch::Pauses::Marked);
    const size_t path = svg.find("class=\"series\"");
    ASSERT_NE(path, std::string::npos);
    const std::string d = svg.substr(path, svg.find("/>", path) - path);
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), static_cast<long>(1 + 1 + failedAt_.size()));
}

// A run that fits in the bound is drawn from every one of its samples.
TEST(ChartSeries, ShortRunKeepsEverySample) {
    watch_test::LocalZone zone("UTC0");
    std::vector<Sample> all;
    for (int t = 0; t < 40; ++t) {
        if (t >= 20 && t < 30)
            continue; // a pause
        all.push_back(t == 7 ? Failed(0, kNoon + t, "x") : Good(0, kNoon + t, t * t));
        all.push_back(Good(1, kNoon + t, t, true));
    }
    watch::ChartSeries series(2, 1.0, kBound);
    series.Add(all);
    const auto kept = series.Samples();
    ASSERT_EQ(kept.size(), all.size());
    for (const Sample &s : kept) {
        const auto same = std::find_if(all.begin(), all.end(), [&s](const Sample &a) {
            return a.measurement == s.measurement && a.time == s.time && a.value == s.value &&
                   a.failed == s.failed && a.error == s.error && a.isRate == s.isRate;
        });
        EXPECT_NE(same, all.end()) << s.measurement << " at " << s.time - kNoon;
    }
    // Its marked pauses are those the chart finds in the times of all the samples.
    EXPECT_EQ(watch::SvgChart({"squares", "rate"}, kept, watch::Pauses::Marked),
              watch::SvgChart({"squares", "rate"}, all));
}

// A rate that failed but once got through keeps that one good sample, and with it its
// unit; a series of one measurement of all failed samples is still bounded.
TEST(ChartSeries, LoneGoodSampleStays) {
    watch::ChartSeries series(1, 1.0, kBound);
    for (int t = 0; t < 5000; ++t)
        series.Add({t == 3333 ? Good(0, kNoon + t, 42, true) : Failed(0, kNoon + t, "down")});
    const auto points = series.Samples();
    EXPECT_LE(points.size(), kBound);
    EXPECT_EQ(std::count_if(points.begin(), points.end(), [](const Sample &s) { return !s.failed; }), 1);
    EXPECT_TRUE(watch::SeriesUnitOf("sessions", points, 0).perSecond);
}

} // namespace
