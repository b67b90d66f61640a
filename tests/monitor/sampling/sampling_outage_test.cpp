// Sampling while the server misbehaves: a backend that is terminated, a server that
// restarts, a backend that stops answering, statements that run long. The monitor runs in
// this process (static core) against the throwaway server, with a role of its own so that
// the test can find and disturb exactly the monitor's session. Restarts the shared server:
// runs alone.
#include "monitor/module.h"
#include "tests/pgoci/test_support.h"
#include "tests/monitor/sampling/core_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using sampling_test::Recorder;
using Clock = std::chrono::steady_clock;

constexpr const char *kRole = "sampling_outage";
constexpr const char *kPassword = "outage-pw";
// The wall clock as a counter: its rate is one per second, whatever happens to the
// session, so any other rate is a wrong number.
constexpr const char *kEpochRate = "2SELECT extract(epoch from clock_timestamp())";

// The stops below face statements that would hold the session for 100 s or more; a stop
// that returns well within this did not wait for the server (it takes well under a second
// on an idle machine: bench/ measures it).
constexpr long long kNotHeldMs = 20000;

// Sessions opened while it lives wait two minutes for a statement, so that only a cancel
// can end one sooner.
class LongStatementTimeout {
public:
    LongStatementTimeout() { setenv("PGOCI_STATEMENT_TIMEOUT", "120", 1); }
    ~LongStatementTimeout() { unsetenv("PGOCI_STATEMENT_TIMEOUT"); }
};

// The wall clock as samples carry it: seconds and microseconds.
struct SampleClock {
    int64_t seconds, microseconds;
    bool operator<(const SampleClock &o) const {
        return seconds < o.seconds || (seconds == o.seconds && microseconds < o.microseconds);
    }
};

SampleClock SampleClockNow() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return {now.tv_sec, now.tv_usec};
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Outage : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = pgoci_test::server();
        if (server_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        pgoci_test::adminExecute(std::string("SELECT pg_terminate_backend(pid) FROM "
                                             "pg_stat_activity WHERE usename = '") +
                                 kRole + "'");
        pgoci_test::adminExecute(std::string("DROP ROLE IF EXISTS ") + kRole);
        pgoci_test::adminExecute(std::string("CREATE ROLE ") + kRole + " LOGIN PASSWORD '" +
                                 kPassword + "' IN ROLE pg_monitor");
        monitor_ = std::make_unique<sampling_test::CoreMonitor>(1);
        ASSERT_TRUE(monitor_->ok());
    }
    void TearDown() override {
        for (int pid : stopped_)
            kill(pid, SIGCONT);
        monitor_.reset();
    }

    int Activate(const std::string &valueString, const std::string &name, Recorder &recorder) {
        const std::string logon = sampling_test::LogonText(server_->connect, kRole, kPassword);
        return ActivateMeasurement(valueString.c_str(), name.c_str(), logon.c_str(), error_,
                                   sizeof error_, &Recorder::OnValue, recorder.context());
    }

    // The server process of the monitor's session, or 0.
    int MonitorBackend() {
        pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
        int32_t pid = 0;
        pgoci_test::fetchInt(admin,
                             std::string("SELECT pid FROM pg_stat_activity WHERE usename = '") +
                                 kRole + "' LIMIT 1",
                             &pid, nullptr);
        return pid;
    }

    // Every good rate of the epoch counter is one per second; returns the failed ones.
    static size_t CheckEpochRates(const std::vector<sampling_test::Report> &reports) {
        size_t failed = 0;
        for (const auto &report : reports) {
            if (report.failed) {
                ++failed;
                continue;
            }
            EXPECT_EQ(report.record.kind, 1);
            EXPECT_NEAR(report.record.rate, 1.0, 0.3) << "a rate across a failed sample";
        }
        return failed;
    }

    const pgoci_test::Server *server_ = nullptr;
    std::unique_ptr<sampling_test::CoreMonitor> monitor_;
    std::vector<int> stopped_;
    char error_[1024] = "";
};

TEST_F(Outage, TerminatedBackendFailsOneSampleAndGivesNoWrongRate) {
    Recorder recorder;
    ASSERT_EQ(Activate(kEpochRate, "epoch", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(2));
    const int backend = MonitorBackend();
    ASSERT_NE(backend, 0);
    pgoci_test::adminExecute("SELECT pg_terminate_backend(" + std::to_string(backend) + ")");
    const size_t before = recorder.Reports().size();
    // The failure, the new base (no report), then rates again.
    ASSERT_TRUE(recorder.AwaitCount(before + 3)) << "sampling did not resume";
    const auto reports = recorder.Reports();
    EXPECT_GE(CheckEpochRates(reports), 1u);
    EXPECT_FALSE(reports.back().failed) << reports.back().error;
    EXPECT_NE(MonitorBackend(), backend) << "the session was not re-established";
}

TEST_F(Outage, ServerRestartGivesNoWrongRateAndSamplingResumes) {
    Recorder recorder;
    ASSERT_EQ(Activate(kEpochRate, "epoch", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(2));
    const std::string restart =
        std::string(PGOCI_SCRIPTS_DIR) + "/pg_restart.sh '" + server_->dir + "'";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    const size_t before = recorder.Reports().size();
    ASSERT_TRUE(recorder.AwaitCount(before + 3)) << "sampling did not resume";
    const auto reports = recorder.Reports();
    EXPECT_GE(CheckEpochRates(reports), 1u);
    EXPECT_FALSE(reports.back().failed) << reports.back().error;
}

// A server that is down long enough for the client's back-off to have grown (9 s), then
// back: the first cycle that starts after it accepts connections again reports a good
// value, not a failure until the back-off has passed.
TEST_F(Outage, ValuesResumeInTheFirstCycleAfterTheServerIsBack) {
    Recorder recorder;
    ASSERT_EQ(Activate("1SELECT 1", "one", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(1));
    const std::string restart =
        std::string(PGOCI_SCRIPTS_DIR) + "/pg_restart.sh '" + server_->dir + "' 9";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    const SampleClock back = SampleClockNow();
    const size_t before = recorder.Reports().size();
    ASSERT_TRUE(recorder.AwaitCount(before + 2)) << "sampling did not go on";
    const auto reports = recorder.Reports();
    size_t failedWhileDown = 0;
    const sampling_test::Report *firstAfter = nullptr;
    for (const auto &report : reports) {
        const SampleClock taken{report.record.seconds, report.record.microseconds};
        if (taken < back)
            failedWhileDown += report.failed ? 1 : 0;
        else if (firstAfter == nullptr)
            firstAfter = &report;
    }
    EXPECT_GE(failedWhileDown, 5u) << "the server was not down";
    ASSERT_NE(firstAfter, nullptr);
    EXPECT_FALSE(firstAfter->failed) << firstAfter->error;
    EXPECT_EQ(firstAfter->record.u.value, 1.0);
}

// Cycles start at fixed times one interval apart: the wait is shortened by the time the
// cycle's statements took, and a late start (a loaded machine) is not carried into the
// starts after it. Seven intervals of a cycle whose statement takes half the interval span
// seven intervals, not ten and a half; only the last start can add its lateness.
TEST_F(Outage, CyclesKeepToTheIntervalWhateverTheStatementsTake) {
    TheModule().config.setSamplingRate(1);
    Recorder recorder;
    ASSERT_EQ(Activate("1SELECT 1 FROM pg_sleep(0.5)", "slow", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(8));
    const auto reports = recorder.Reports();
    const auto &first = reports[0].record, &last = reports[7].record;
    const double span =
        (last.seconds - first.seconds) + (last.microseconds - first.microseconds) / 1e6;
    EXPECT_GT(span, 6.5);
    EXPECT_LT(span, 8.75) << "the waits were not shortened by the statements' time";
}

// A stop does not wait for statements: the one in flight is cancelled, and the cycle
// stops before the next measurement.
TEST_F(Outage, TerminateDuringLongStatementsReturnsPromptly) {
    Recorder recorder;
    LongStatementTimeout longer;
    ASSERT_EQ(Activate("1SELECT 1 FROM pg_sleep(100)", "first", recorder), 0) << error_;
    ASSERT_EQ(Activate("1SELECT 2 FROM pg_sleep(100)", "second", recorder), 0) << error_;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto started = Clock::now();
    monitor_.reset();
    EXPECT_LT(MillisecondsSince(started), kNotHeldMs);
    EXPECT_TRUE(recorder.Reports().empty()) << "a cancelled sample was reported";
}

// A host thread's pull holds the measurement lock while its statement runs, with the
// sampling thread idle between two cycles: the stop cancels that statement too.
TEST_F(Outage, TerminateDuringALongPullReturnsPromptly) {
    Recorder recorder;
    ASSERT_EQ(Activate("1SELECT 1", "fast", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(1));
    // The cycle after the next waits an hour: the thread stays idle from then on.
    TheModule().config.setSamplingRate(3600);
    ASSERT_TRUE(recorder.AwaitCount(2));
    LongStatementTimeout longer;
    const std::string slow = "1SELECT 1 FROM pg_sleep(100) /* outage-pull */";
    ASSERT_EQ(Activate(slow, "slow", recorder), 0) << error_;
    std::thread puller([&] {
        ValueRecord record{};
        char error[256] = "";
        GetNewData(slow.c_str(), "slow", &record, error, sizeof error);
    });
    pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
    int32_t running = 0;
    for (int i = 0; i < 100 && running == 0; ++i) {
        pgoci_test::fetchInt(admin,
                             "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                             "pid <> pg_backend_pid() AND query LIKE '%outage-pull%'",
                             &running, nullptr);
        if (running == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto started = Clock::now();
    monitor_.reset();
    EXPECT_LT(MillisecondsSince(started), kNotHeldMs);
    puller.join();
    ASSERT_EQ(running, 1) << "the pull never ran its statement";
    EXPECT_EQ(recorder.Reports().size(), 2u) << "a cancelled pull was reported";
}

// A backend that stops answering (stopped, not gone) holds neither the host's
// TerminateMonitor nor the process.
TEST_F(Outage, StoppedBackendDoesNotHoldTerminate) {
    Recorder recorder;
    LongStatementTimeout longer;
    ASSERT_EQ(Activate(kEpochRate, "epoch", recorder), 0) << error_;
    ASSERT_TRUE(recorder.AwaitCount(1));
    const int backend = MonitorBackend();
    ASSERT_NE(backend, 0);
    ASSERT_EQ(kill(backend, SIGSTOP), 0);
    stopped_.push_back(backend);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // a cycle is stuck now
    const auto started = Clock::now();
    monitor_.reset();
    EXPECT_LT(MillisecondsSince(started), kNotHeldMs);
}

// Set-up and teardown again and again with sampling in between leave nothing behind (the
// sanitizer build checks for leaks at exit).
TEST_F(Outage, HundredInitTerminateCyclesWithSampling) {
    monitor_.reset();
    for (int cycle = 0; cycle < 100; ++cycle) {
        sampling_test::CoreMonitor monitor(1);
        ASSERT_TRUE(monitor.ok());
        Recorder recorder;
        ASSERT_EQ(Activate("1SELECT 1", "one", recorder), 0) << error_;
        ValueRecord record{};
        ASSERT_EQ(GetNewData("1SELECT 1", "one", &record, nullptr, 0), 0) << cycle;
        EXPECT_EQ(record.u.value, 1.0);
    }
}

} // namespace
