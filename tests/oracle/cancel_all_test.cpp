// CancelAll from another thread, as TerminateMonitor uses it while it waits for the
// sampling thread: a statement in flight and a logon in progress end at once, and
// CancelAll itself never waits for either.
#include "oracle/connection_cache.h"
#include "oracle/queries.h"
#include "tests/oracle/client_environment.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using oracle_test::Monitor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char *kCancelText = "ORA-01013: user requested cancel of current operation";

// Runs work on a thread of its own while this thread calls CancelAll every 50 ms; returns
// how long the work took, and the longest CancelAll call in longestCancel.
template <typename Work>
Clock::duration DurationUnderCancelAll(ConnectionCache &cache, Work work,
                                       Clock::duration &longestCancel) {
    std::atomic<bool> done{false};
    Clock::duration took{};
    std::thread worker([&] {
        auto start = Clock::now();
        work();
        took = Clock::now() - start;
        done = true;
    });
    longestCancel = {};
    for (auto give_up = Clock::now() + 60s; !done && Clock::now() < give_up;) {
        auto start = Clock::now();
        cache.CancelAll();
        longestCancel = std::max(longestCancel, Clock::now() - start);
        std::this_thread::sleep_for(50ms);
    }
    worker.join();
    return took;
}

} // namespace

TEST(OracleCancelAll, EndsAStatementInFlightAndTheSessionGoesOn) {
    const auto *monitor = Monitor();
    if (monitor == nullptr) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    ConnectionCache cache;
    std::string error;
    OracleConnection *connection = cache.GetOracleConnection(
        monitor->user.c_str(), monitor->password.c_str(), monitor->server.c_str(), error);
    ASSERT_NE(connection, nullptr) << error;
    char sampleError[kQueryErrorSize] = "";
    Clock::duration longestCancel;
    auto took = DurationUnderCancelAll(cache, [&] {
        GetQueryValue(*connection, sampleError, "SELECT 1 FROM pg_sleep(30)");
    }, longestCancel);
    EXPECT_LT(took, 1s);
    EXPECT_STREQ(sampleError, kCancelText);
    EXPECT_LT(longestCancel, 500ms);

    char again[kQueryErrorSize] = "";
    EXPECT_EQ(GetQueryValue(*connection, again, "SELECT 12.5"), 12.5);
    EXPECT_STREQ(again, "");
}

TEST(OracleCancelAll, EndsALogonInProgressWithoutWaitingForIt) {
    pgoci_test::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string server =
        "host=127.0.0.1 port=" + std::to_string(silent.port()) + " dbname=x connect_timeout=30";
    ConnectionCache cache;
    std::string error;
    OracleConnection *connection = nullptr;
    Clock::duration longestCancel;
    auto took = DurationUnderCancelAll(cache, [&] {
        connection = cache.GetOracleConnection("u", "pw", server.c_str(), error);
    }, longestCancel);
    EXPECT_EQ(connection, nullptr);
    EXPECT_LT(took, 1s);
    EXPECT_NE(error.find(kCancelText), std::string::npos) << error;
    EXPECT_LT(longestCancel, 500ms);
    EXPECT_EQ(cache.size(), 0u);
}
