// The axes of the chart: value axes that take in zero with round steps, compact tick
// labels, and clock-time ticks at round local times.
#include "tests/tools/crafted_run.h"
#include "tools/report/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

using watch::TickLabel;
using watch::Unit;
using watch::ValueAxisOf;

// Byte axes step by powers of 1024, so they are checked against mebibytes.
constexpr double MiB = 1024.0 * 1024.0;

TEST(ValueAxis, TakesInZeroWithRoundEndsAndSteps) {
    struct Case {
        const char *what;
        double least, most;
        Unit unit;
        double low, high, step;
    } cases[] = {
        {"a large counter that grows a little", 39.2e6, 41.4e6, Unit::Count, 0, 5e7, 1e7},
        {"constant zero", 0, 0, Unit::Count, 0, 1, 0.2},
        {"a positive constant", 5, 5, Unit::Count, 0, 5, 1},
        {"a negative constant", -3, -3, Unit::Count, -3, 0, 1},
        {"both signs", -2, 7, Unit::Count, -2, 8, 2},
        {"small fractions", 0.0011, 0.0029, Unit::Count, 0, 0.003, 0.001},
        {"bytes step in binary prefixes", 39.2e6, 41.4e6, Unit::Bytes, 0, 40 * MiB, 10 * MiB},
        {"a few bytes", 3, 700, Unit::Bytes, 0, 800, 200},
    };
    // For counts from 39.2e6 to 41.4e6, the axis runs from 0 to 5e7 in five steps of 1e7. As bytes
    // it ends at 40 MiB, which is 41943040, the first multiple of 10 MiB above 41.4e6. A constant
    // zero still gets the span 0 to 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto axis = ValueAxisOf(c.least, c.most, c.unit);
        EXPECT_DOUBLE_EQ(axis.low, c.low);
        EXPECT_DOUBLE_EQ(axis.high, c.high);
        EXPECT_DOUBLE_EQ(axis.step, c.step);
        // Ticks start at low and end at high, with equal steps between them; NEAR allows sums of
        // steps to drift by a billionth of a step.
        ASSERT_GE(axis.ticks.size(), 2u);
        EXPECT_DOUBLE_EQ(axis.ticks.front(), axis.low);
        EXPECT_NEAR(axis.ticks.back(), axis.high, axis.step * 1e-9);
        for (size_t i = 1; i < axis.ticks.size(); ++i)
            EXPECT_NEAR(axis.ticks[i] - axis.ticks[i - 1], axis.step, axis.step * 1e-9);
    }
}

// Values at the ends of what doubles hold still give an axis with finite ends and a few
// ticks around them.
TEST(ValueAxis, ExtremeValuesGiveAFiniteAxis) {
    // The first pair's span would overflow to infinity, and 5e-324 is the smallest positive
    // double. The other pairs sit near the ends of the exponent range.
    const double extremes[][2] = {{-1e308, 1e308}, {0, 5e-324}, {1e300, 1e300}, {-1e-300, 0}};
    for (const auto &e : extremes) {
        SCOPED_TRACE(std::to_string(e[0]) + " " + std::to_string(e[1]));
        const auto axis = ValueAxisOf(e[0], e[1], Unit::Count);
        EXPECT_TRUE(std::isfinite(axis.low) && std::isfinite(axis.high));
        EXPECT_LT(axis.low, axis.high);
        EXPECT_LE(axis.low, e[0]);
        EXPECT_GE(axis.high, e[1]);
        EXPECT_GE(axis.ticks.size(), 2u);
        EXPECT_LE(axis.ticks.size(), 12u);
    }
}

TEST(TickLabel, IsCompactAndShowsWhatTheStepNeeds) {
    struct Case {
        double value, step;
        Unit unit;
        const char *label;
    } cases[] = {
        {0, 1e7, Unit::Count, "0"},
        {1e-17, 0.1, Unit::Count, "0"}, // a sum of steps a rounding error off zero
        {750, 50, Unit::Count, "750"},
        {12000, 2000, Unit::Count, "12k"},
        {1500, 500, Unit::Count, "1.5k"},
        {999999.9999999, 2e5, Unit::Count, "1M"},
        {3.4e6, 2e5, Unit::Count, "3.4M"},
        {-1.5e9, 5e8, Unit::Count, "-1.5G"},
        {0.25, 0.05, Unit::Count, "0.25"},
        {0.003, 0.001, Unit::Count, "0.003"},
        {1e22, 1e21, Unit::Count, "1e+22"},
        {512, 256, Unit::Bytes, "512 B"},
        {524288, 524288, Unit::Bytes, "512 KiB"},
        {1.5 * MiB, 0.5 * MiB, Unit::Bytes, "1.5 MiB"},
        {40 * MiB, 10 * MiB, Unit::Bytes, "40 MiB"},
        {2.5e6, 5e5, Unit::Milliseconds, "2.5M"},
    };
    // A label keeps only the digits the step needs, so 999999.9999999 with step 2e5 rounds to 1M,
    // and 1e-17 with step 0.1 gives 0. Bytes use binary prefixes followed by a space and a unit,
    // while milliseconds are labelled as plain counts.
    for (const auto &c : cases)
        EXPECT_EQ(TickLabel(c.value, c.step, c.unit), c.label) << c.value << " step " << c.step;
}

TEST(TimeTicks, FallOnRoundLocalTimes) {
    struct Case {
        const char *zone;
        double from, span;
        const char *first;
        std::regex every;
    } cases[] = {
        {"UTC0", watch_test::kNoon + 0.4, 30, "12:00:05", std::regex("12:00:[0-9][05]")},
        {"UTC0", watch_test::kNoon + 10, 600, "12:02:00", std::regex("12:[01][0-9]:00")},
        // An hour step falls on the local hour, half an hour off the UTC hour.
        {"IST-5:30", watch_test::kNoon - 11.5 * 3600 + 600, 5 * 3600, "07:00:00",
         std::regex("[01][0-9]:00:00")},
        {"UTC0", watch_test::kNoon + 0.25, 0.5, "", std::regex("")},
    };
    // In UTC0, kNoon reads 12:00:00. 30 s from 12:00:00.4 give six 5-second ticks starting at
    // 12:00:05, and 600 s from 12:00:10 give five 2-minute ticks starting at 12:02:00. In
    // IST-5:30, from is 06:10 local, so the hour ticks run from 07:00 to 11:00.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " from " + std::to_string(c.from));
        // Each case's clock labels and round times are judged in that case's own zone.
        watch_test::LocalZone zone(c.zone);
        const auto ticks = watch::TimeTicks(c.from, c.from + c.span, 9);
        // An empty first label marks a case that expects no ticks: the half second from
        // 12:00:00.25 contains no whole second.
        if (*c.first == '\0') {
            EXPECT_TRUE(ticks.empty()) << ticks.size();
            continue;
        }
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_LE(ticks.size(), 9u);
        EXPECT_EQ(watch::ClockLabel(ticks.front()), c.first);
        // Every tick must lie inside the span and match the case's clock pattern.
        for (double tick : ticks) {
            EXPECT_GE(tick, c.from);
            EXPECT_LE(tick, c.from + c.span);
            EXPECT_TRUE(std::regex_match(watch::ClockLabel(tick), c.every)) << watch::ClockLabel(tick);
        }
    }
}

} // namespace
