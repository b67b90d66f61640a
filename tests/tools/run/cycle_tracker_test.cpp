// The cycle tracker that keeps running figures and hands each cycle out once, against the
// cycles of a crafted run with late, short and repeated cycles as a tracker that keeps
// every cycle tells them apart.
#include "tests/tools/crafted_run.h"
#include "tools/run/cycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using watch::Cycle;
using watch::Sample;
using watch_test::Good;
using watch_test::kNoon;

constexpr double kInterval = 1.0;

// Every cycle of the samples by the rule of the tracker, kept in full: a sample begins a
// cycle when its measurement is in the current one or it comes more than half an interval
// after the current one's latest sample; a cycle is late when it begins more than one and
// a half intervals after the previous one began.
std::vector<Cycle> EveryCycle(const std::vector<Sample> &samples) {
    std::vector<Cycle> cycles;
    std::vector<size_t> current;
    double latest = 0;
    for (const Sample &s : samples) {
        const bool seen = std::find(current.begin(), current.end(), s.measurement) != current.end();
        if (cycles.empty() || seen || s.time - latest > kInterval / 2) {
            Cycle cycle;
            cycle.number = cycles.size() + 1;
            cycle.start = s.time;
            cycle.late = !cycles.empty() && s.time > cycles.back().start + kInterval * 1.5;
            cycles.push_back(cycle);
            current.clear();
            latest = s.time;
        }
        current.push_back(s.measurement);
        latest = std::max(latest, s.time);
        cycles.back().seconds = latest - cycles.back().start;
    }
    return cycles;
}

// 400 cycles of 5 measurements a second apart with a few milliseconds between samples;
// every 37th cycle comes 1.8 s late, every 23rd misses a measurement, every 41st repeats
// one within the cycle.
std::vector<Sample> CraftedRun() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0, 0.004);
    std::vector<Sample> samples;
    double start = kNoon;
    for (int c = 0; c < 400; ++c) {
        start += c % 37 == 36 ? 2.8 : kInterval;
        double time = start;
        for (size_t m = 0; m < 5; ++m) {
            if (c % 23 == 5 && m == 2)
                continue;
            time += jitter(random);
            samples.push_back(Good(m, time, 1));
            if (c % 41 == 7 && m == 3)
                samples.push_back(Good(m, time + 0.001, 1));
        }
    }
    return samples;
}

void ExpectSame(const Cycle &got, const Cycle &expected) {
    EXPECT_EQ(got.number, expected.number);
    EXPECT_EQ(got.start, expected.start);
    EXPECT_EQ(got.seconds, expected.seconds);
    EXPECT_EQ(got.late, expected.late);
}

void ExpectSame(const watch::CycleFigures &got, const watch::CycleFigures &expected) {
    EXPECT_EQ(got.cycles, expected.cycles);
    EXPECT_EQ(got.late, expected.late);
    EXPECT_DOUBLE_EQ(got.meanSeconds, expected.meanSeconds);
    EXPECT_EQ(got.maxSeconds, expected.maxSeconds);
}

TEST(CycleTracker, FiguresAndCyclesAreThoseOfEveryCycleKept) {
    const auto samples = CraftedRun();
    const auto every = EveryCycle(samples);
    ASSERT_GT(std::count_if(every.begin(), every.end(), [](const Cycle &c) { return c.late; }), 5);

    // Fed in batches of 3 samples, taking the complete cycles after each, as the main
    // loop does; the figures so far after each batch too.
    watch::CycleTracker tracker(kInterval);
    std::vector<Cycle> taken;
    for (size_t at = 0; at < samples.size(); at += 3) {
        const size_t end = std::min(at + 3, samples.size());
        tracker.Add({samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(end)});
        for (const Cycle &c : tracker.TakeComplete(false))
            taken.push_back(c);
        const auto sofar = EveryCycle({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(end)});
        // The current cycle is not handed out while the next samples may extend it.
        ASSERT_EQ(taken.size(), sofar.size() - 1) << "after " << end << " samples";
        if (end % 300 == 0)
            ExpectSame(tracker.Figures(), watch::FiguresOf(sofar));
    }
    for (const Cycle &c : tracker.TakeComplete(true))
        taken.push_back(c);
    EXPECT_TRUE(tracker.TakeComplete(true).empty()) << "a cycle is handed out once";

    ASSERT_EQ(taken.size(), every.size());
    for (size_t i = 0; i < every.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(taken[i], every[i]);
    }
    ExpectSame(tracker.Figures(), watch::FiguresOf(every));
}

TEST(CycleTracker, KeepsFiguresWithoutTheCyclesTaken) {
    watch::CycleTracker tracker(kInterval);
    EXPECT_EQ(tracker.Figures().cycles, 0u);
    EXPECT_TRUE(tracker.TakeComplete(true).empty());
    tracker.Add({Good(0, kNoon, 1), Good(1, kNoon + 0.2, 1)});
    tracker.Add({Good(0, kNoon + 3, 1)}); // late
    EXPECT_EQ(tracker.TakeComplete(false).size(), 1u);
    EXPECT_TRUE(tracker.TakeComplete(false).empty());
    tracker.Add({Good(1, kNoon + 3.1, 1)}); // the current cycle goes on
    const auto figures = tracker.Figures();
    EXPECT_EQ(figures.cycles, 2u);
    EXPECT_EQ(figures.late, 1u);
    EXPECT_NEAR(figures.maxSeconds, 0.2, 1e-6);
    EXPECT_NEAR(figures.meanSeconds, 0.15, 1e-6);
    const auto last = tracker.TakeComplete(true);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].number, 2u);
    EXPECT_TRUE(last[0].late);
}

// Each sample numbered with the cycle that holds it: the cycles of the crafted run by the
// tracker's rule, where a sample that begins a cycle is numbered with the new one.
TEST(CycleTracker, NumbersEachSampleWithItsCycle) {
    const auto samples = CraftedRun();
    // The cycles of the first i + 1 samples: the last is the one of sample i. Quadratic,
    // so over the first 300 samples.
    std::vector<size_t> expected;
    for (size_t i = 0; i < 300; ++i)
        expected.push_back(
            EveryCycle({samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(i + 1)}).size());
    watch::CycleTracker tracker(kInterval);
    std::vector<Sample> numbered(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(expected.size()));
    for (size_t at = 0; at < numbered.size(); at += 4) {
        std::vector<Sample> batch(numbered.begin() + static_cast<std::ptrdiff_t>(at),
                                  numbered.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4, numbered.size())));
        tracker.Number(batch);
        std::copy(batch.begin(), batch.end(), numbered.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_GT(expected.back(), 50u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(numbered[i].cycle, expected[i]) << "sample " << i;
}

// A cycle whose values all come from one statement carries one time: it lasts until the
// last of its samples was handed over. It is complete, and handed out at once, when every
// measurement has a sample in it; with a measurement silent (a rate's first cycle) it
// waits for the next cycle.
TEST(CycleTracker, ACycleLastsUntilItsLastHandOverAndEndsWhenEveryMeasurementReported) {
    auto arrived = [](Sample sample, double after) {
        sample.arrived = sample.time + after;
        return sample;
    };
    watch::CycleTracker tracker(kInterval, 2);
    tracker.Add({arrived(Good(1, kNoon, 1), 0.02)});
    EXPECT_TRUE(tracker.TakeComplete(false).empty()) << "the rate may still report";
    tracker.Add({arrived(Good(0, kNoon + 1, 1, true), 0.01), arrived(Good(1, kNoon + 1, 1), 0.03)});
    const auto complete = tracker.TakeComplete(false);
    ASSERT_EQ(complete.size(), 2u) << "the first when the second began, the second when whole";
    EXPECT_NEAR(complete[0].seconds, 0.02, 1e-6);
    EXPECT_NEAR(complete[1].seconds, 0.03, 1e-6);
    EXPECT_TRUE(tracker.TakeComplete(true).empty()) << "a cycle is handed out once";
    EXPECT_NEAR(tracker.Figures().meanSeconds, 0.025, 1e-6);
}

} // namespace
