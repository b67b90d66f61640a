// Host threads activate, deactivate and pull while the sampling thread samples hundreds
// of measurements every second. Run under ThreadSanitizer, which reports any data race.
#include "tests/pgoci/test_support.h"
#include "tests/monitor/sampling/core_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMeasurements = 300;
constexpr int kHostThreads = 4;

// Odd indices give a "2" value string and even ones a "1" one, so both kinds are sampled side by
// side: i = 7 gives "2SELECT 7", i = 8 gives "1SELECT 8".
std::string ValueString(int i) { return (i % 2 ? "2SELECT " : "1SELECT ") + std::to_string(i); }

TEST(SamplingStress, HostThreadsAndTheSamplingThreadShareTheTables) {
    if (pgoci_test::server() == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    // The recorder outlives the monitor, whose thread reports into it until it ends.
    sampling_test::Recorder recorder;
    sampling_test::CoreMonitor monitor(1);
    ASSERT_TRUE(monitor.ok());
    const std::string logon = sampling_test::MonitorLogon();
    std::atomic<int> unexpected{0}, activations{0};

    // Each host thread runs for four seconds. In every round it picks one of the 300 names and one
    // of three operations at random, so threads often hit the same measurement at the same time.
    // Seeds 1 to 4 keep each thread's sequence distinct.
    auto host = [&](int seed) {
        std::mt19937 random(seed);
        char error[256];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
            const int i = static_cast<int>(random() % kMeasurements);
            const std::string valueString = ValueString(i), name = "m" + std::to_string(i);
            switch (random() % 3) {
            case 0:
                // Activating a name that is already active must still return 0; any other result
                // counts as unexpected. The activations counter counts attempts, whether or not
                // they succeeded.
                if (ActivateMeasurement(valueString.c_str(), name.c_str(), logon.c_str(), error,
                                        sizeof error, &sampling_test::Recorder::OnValue,
                                        recorder.context()) != 0)
                    ++unexpected;
                ++activations;
                break;
            case 1: {
                // Deactivating a name that is not active may return -1; only other non-zero codes
                // count as unexpected.
                const int rc = DeActivateMeasurement(valueString.c_str(), name.c_str(), error,
                                                     sizeof error);
                if (rc != 0 && rc != -1) ++unexpected;
                break;
            }
            default: {
                ValueRecord record{};
                // Only results from -1 to 1 are accepted from a pull, whatever state the
                // measurement is in at that moment.
                const int rc = GetNewData(valueString.c_str(), name.c_str(), &record, nullptr, 0);
                if (rc < -1 || rc > 1) ++unexpected;
            }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kHostThreads; ++t)
        threads.emplace_back(host, t + 1);
    // The threads are joined before the recorder is read. Every report the sampling thread
    // delivered must be a success, because the server stays up throughout.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(activations, 0);
    EXPECT_FALSE(recorder.Reports().empty());
    for (const auto &report : recorder.Reports())
        EXPECT_FALSE(report.failed) << report.error;
}

// /proc/self/task has one entry per thread of this process, so the count includes the test
// runner's own threads.
size_t ThreadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Host threads that make the first activations at the same moment start one sampling
// thread between them.
TEST(SamplingStress, FirstActivationsAtOnceStartOneThread) {
    if (pgoci_test::server() == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    sampling_test::Recorder recorder;
    sampling_test::CoreMonitor monitor(3600);
    ASSERT_TRUE(monitor.ok());
    const std::string logon = sampling_test::MonitorLogon();
    // The count is taken after the monitor is constructed, so the only expected addition is the
    // sampling thread started by the first activation.
    const size_t before = ThreadsOfThisProcess();
    std::atomic<bool> go{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kHostThreads; ++t) {
        threads.emplace_back([&, t] {
            // Busy-waiting, rather than blocking, releases all four threads into
            // ActivateMeasurement as close to the same instant as possible.
            while (!go.load()) {
            }
            char error[256];
            const std::string name = "first" + std::to_string(t);
            if (ActivateMeasurement("1SELECT 1", name.c_str(), logon.c_str(), error, sizeof error,
                                    &sampling_test::Recorder::OnValue, recorder.context()) != 0)
                ++failed;
        });
    }
    go = true;
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failed, 0);
    // Exactly one more thread: racing first activations must not each start a sampling thread.
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
}

// Browse calls from several host threads at once: each description is a text of its own
// call (the default description used to be formatted into one shared buffer).
TEST(SamplingStress, DescriptionsFromSeveralHostThreads) {
    sampling_test::CoreMonitor monitor(3600);
    ASSERT_TRUE(monitor.ok());
    // The reference text comes from a single call made before any thread starts. A null result or
    // differing text in any thread counts as wrong. Every returned text, the reference included,
    // is released with FreeMonitorStringAllocation.
    char *expected = GetCounterDescription("a counter nobody described");
    ASSERT_NE(expected, nullptr);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kHostThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                char *text = GetCounterDescription("a counter nobody described");
                if (text == nullptr || std::string(text) != expected)
                    ++wrong;
                FreeMonitorStringAllocation(&text);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    FreeMonitorStringAllocation(&expected);
}

} // namespace
