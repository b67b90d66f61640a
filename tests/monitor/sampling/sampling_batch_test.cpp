// Batched and one-by-one sampling cycles report the same: the same values, error texts,
// record times, rates and trace lines, measurement by measurement, for a mix of
// V$SYSSTAT, V$SESSTAT and custom statements on two sessions, across a statement that
// fails, a statistic that does not exist, a session that disappears and a connection
// that is lost between two cycles. The monitor runs in this process (static core) with a
// clock that the test sets, and the test runs the cycles itself.
#include "monitor/module.h"
#include "monitor/sampling_cycle.h"
#include "platform/os_functions.h"
#include "support/trace.h"
#include "tests/pgoci/captured_stderr.h"
#include "tests/pgoci/test_support.h"
#include "tests/monitor/sampling/core_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kShadowRole = "sampling_batch";
constexpr const char *kPlainRole = "sampling_batch_plain";
constexpr const char *kPassword = "batch-pw";

std::atomic<int32_t> clockSeconds{0};
void StandingClock(int32_t time[2]) {
    time[0] = clockSeconds;
    time[1] = 250000;
}

// Every report of the run, one line each, in the order the callbacks came.
std::vector<std::string> reports;
std::vector<std::string> names; // by callback context

void DBG_STDCALL Record(ValueRecord record, const char *errorText, uintptr_t context) {
    char line[1400];
    std::snprintf(line, sizeof line, "%s kind=%d t=%d.%06d..%d.%06d value=%.6f rate=%.6f error=[%s]",
                  names[context].c_str(), record.kind, record.seconds, record.microseconds,
                  record.u.current.seconds, record.u.current.microseconds, record.u.value,
                  record.rate, errorText ? errorText : "");
    reports.emplace_back(line);
}

bool AwaitCycleAfter(uint64_t before) {
    for (int i = 0; i < 3000; ++i) {
        if (TheModule().completedCycles.load() > before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SamplingBatch : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = pgoci_test::server();
        if (server_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        for (const std::string role : {kShadowRole, kPlainRole}) {
            Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                    role + "'");
            Execute("DROP SCHEMA IF EXISTS " + role + " CASCADE");
            Execute("DROP ROLE IF EXISTS " + role);
            Execute("CREATE ROLE " + role + " LOGIN PASSWORD '" + kPassword + "' IN ROLE pg_monitor");
        }
        const std::string role = kShadowRole;
        Execute("CREATE SCHEMA " + role + " AUTHORIZATION " + role);
        // The role's own schema shadows both views. Its V$SYSSTAT counts how often it is
        // read, once per statement.
        Execute("CREATE TABLE " + role + ".system_values (statistic_no int, value numeric)");
        Execute("CREATE TABLE " + role + ".reads (n int)");
        Execute("CREATE FUNCTION " + role + ".count_read() RETURNS int LANGUAGE sql VOLATILE "
                "AS 'INSERT INTO " + role + ".reads VALUES (1) RETURNING n'");
        Execute("CREATE VIEW " + role + ".\"v$sysstat\" AS SELECT s.statistic_no, s.value FROM " +
                role + ".system_values s, (SELECT " + role + ".count_read()) r");
        Execute("CREATE TABLE " + role + ".\"v$sesstat\" (sid int, statistic_no int, value numeric)");
        Execute("CREATE TABLE " + role + ".numbers (v numeric)");
        for (const char *table : {"system_values", "reads", "\"v$sesstat\"", "numbers"})
            Execute("ALTER TABLE " + role + "." + table + " OWNER TO " + role);
        Execute("ALTER VIEW " + role + ".\"v$sysstat\" OWNER TO " + role);
        Execute("ALTER FUNCTION " + role + ".count_read() OWNER TO " + role);
    }
    void TearDown() override {
        platform::SetTimeSourceForTesting(nullptr);
        unsetenv("TAV_PT_TRACE");
        ReadTraceSwitch();
    }
    static void Execute(const std::string &statement) { pgoci_test::adminExecute(statement); }

    // The shadow values as they are at the start of a run.
    void ResetValues() {
        const std::string role = kShadowRole;
        Execute("TRUNCATE " + role + ".system_values, " + role + ".\"v$sesstat\", " + role +
                ".reads, " + role + ".numbers");
        Execute("INSERT INTO " + role + ".numbers VALUES (4)");
        Execute("INSERT INTO " + role + ".system_values VALUES (0, 100), (1, 1000), (2, NULL), "
                "(3, 1234567890123456789012345678901234567890), (4, 5), (4, 6), (5, -3)");
        Execute("INSERT INTO " + role + ".\"v$sesstat\" VALUES (10, 0, 7), (10, 1, 8), (11, 0, 9)");
    }

    // The server process of a session of the plain role other than `except`, or 0.
    int PlainBackend(int except) {
        pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
        int32_t pid = 0;
        pgoci_test::fetchInt(admin, std::string("SELECT pid FROM pg_stat_activity WHERE usename = '") +
                                        kPlainRole + "' AND pid <> " + std::to_string(except),
                             &pid, nullptr);
        return pid;
    }

    // Waits until the server process has gone.
    void AwaitGone(const std::string &pid) {
        pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
        for (int i = 0; i < 500; ++i) {
            int32_t count = 1;
            pgoci_test::fetchInt(admin, "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid,
                                 &count, nullptr);
            if (count == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "process " << pid << " did not end";
    }

    long Reads() {
        pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
        int32_t n = 0;
        pgoci_test::fetchInt(admin, std::string("SELECT count(*) FROM ") + kShadowRole + ".reads",
                             &n, nullptr);
        return n;
    }

    struct Run {
        std::vector<std::string> reports; // with "cycle N" lines between the cycles
        std::string trace;                // of the cycles
        std::vector<long> shadowReads;    // reads of the shadow V$SYSSTAT per cycle
    };

    // The same measurements, the same changes between cycles and the same clock, sampled
    // by cycles of the given mode.
    Run Sample(CycleMode mode) {
        Run run;
        ResetValues();
        reports.clear();
        names.clear();
        sampling_test::CoreMonitor monitor(3600);
        EXPECT_TRUE(monitor.ok());
        char error[1024] = "";
        const std::string shadow = sampling_test::LogonText(server_->connect, kShadowRole, kPassword);
        const std::string plain = sampling_test::LogonText(server_->connect, kPlainRole, kPassword);
        auto activate = [&](const std::string &name, const std::string &value,
                            const std::string &logon) {
            names.push_back(name);
            EXPECT_EQ(ActivateMeasurement(value.c_str(), name.c_str(), logon.c_str(), error,
                                          sizeof error, &Record, names.size() - 1),
                      0)
                << name << ": " << error;
        };
        // The thread's first cycle runs at once; then it waits for an hour and the test
        // runs the cycles.
        const uint64_t cycles = TheModule().completedCycles.load();
        activate("custom first", "1SELECT 7", plain);
        EXPECT_TRUE(AwaitCycleAfter(cycles));
        const std::string monitorPid = std::to_string(PlainBackend(0));
        auto other = std::make_unique<pgoci_test::Logon>(kPlainRole, kPassword, server_->connect);
        const std::string otherPid = std::to_string(pgoci_test::backendPid(*other));

        const std::string sys = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = ";
        const std::string ses = "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = ";
        activate("shadow 0", "1" + sys + "0", shadow);
        activate("real 16", "1" + sys + "16", plain);
        activate("shadow rate 1", "2" + sys + "1", shadow);
        activate("real 56", "1" + sys + "56", plain);
        activate("shadow null 2", "1" + sys + "2", shadow);
        activate("real missing 999", "1" + sys + "999", plain);
        activate("shadow long 3", "1" + sys + "3", shadow);
        activate("shadow twice 4", "1" + sys + "4", shadow);
        activate("shadow negative 5", "1" + sys + "5", shadow);
        activate("shadow missing 99", "1" + sys + "99", shadow);
        activate("custom 42", "1SELECT 42", shadow);
        activate("shadow ses 0/10", "1" + ses + "0 AND SID = 10", shadow);
        activate("real own logons", "1" + ses + "1 AND SID = " + monitorPid, plain);
        activate("custom fails", "1SELECT v / 0 FROM numbers", shadow);
        activate("shadow ses 1/10", "1" + ses + "1 AND SID = 10", shadow);
        activate("real other logons", "1" + ses + "1 AND SID = " + otherPid, plain);
        activate("custom fails plain", "1SELECT 1 / 0", plain);
        activate("shadow ses 0/11", "1" + ses + "0 AND SID = 11", shadow);
        activate("shadow ses 0/12", "1" + ses + "0 AND SID = 12", shadow);
        activate("custom missing table", "1SELECT v FROM no_such_table", shadow);
        activate("custom null", "1SELECT NULL", plain);
        activate("custom text", "1SELECT 'abc'", shadow);
        activate("real own rollbacks", "1" + ses + "3 AND SID = " + monitorPid, plain);
        activate("custom value", "1SELECT v FROM numbers", shadow);
        activate("custom plain", "1SELECT 7", plain);
        reports.clear();

        platform::SetTimeSourceForTesting(&StandingClock);
        setenv("TAV_PT_TRACE", "1", 1);
        ReadTraceSwitch();
        const std::string role = kShadowRole;
        long readsBefore = Reads();
        auto cycle = [&](int n, int32_t seconds) {
            reports.push_back("cycle " + std::to_string(n));
            clockSeconds = seconds;
            pgoci_test::CapturedStandardError captured;
            RunSamplingCycle(*TheModule().session, mode);
            run.trace += captured.text();
            const long reads = Reads();
            run.shadowReads.push_back(reads - readsBefore);
            readsBefore = reads;
        };
        cycle(1, 1000);
        Execute("UPDATE " + role + ".system_values SET value = 1500 WHERE statistic_no = 1");
        Execute("UPDATE " + role + ".numbers SET v = 5");
        cycle(2, 1005);
        // The other session ends, and the monitor's own session is lost between cycles.
        other.reset();
        AwaitGone(otherPid);
        Execute("SELECT pg_terminate_backend(" + monitorPid + ")");
        AwaitGone(monitorPid);
        Execute("DELETE FROM " + role + ".\"v$sesstat\" WHERE sid = 11");
        cycle(3, 1010);
        Execute("UPDATE " + role + ".system_values SET value = 2000 WHERE statistic_no = 1");
        cycle(4, 1015);
        unsetenv("TAV_PT_TRACE");
        ReadTraceSwitch();
        platform::SetTimeSourceForTesting(nullptr);

        // Session ids differ from run to run.
        const std::regex pids("\\b(" + monitorPid + "|" + otherPid + ")\\b");
        for (const std::string &line : reports)
            run.reports.push_back(std::regex_replace(line, pids, "PID"));
        run.trace = std::regex_replace(run.trace, pids, "PID");
        return run;
    }

    const pgoci_test::Server *server_ = nullptr;
};

std::string Find(const std::vector<std::string> &lines, const std::string &start, int cycle) {
    int current = 0;
    for (const std::string &line : lines) {
        if (line.rfind("cycle ", 0) == 0)
            current = std::stoi(line.substr(6));
        else if (current == cycle && line.rfind(start + " kind", 0) == 0)
            return line;
    }
    return "(none)";
}

TEST_F(SamplingBatch, BatchedCyclesReportWhatOneByOneCyclesReport) {
    const Run batched = Sample(CycleMode::Batched);
    const Run alone = Sample(CycleMode::OneByOne);
    EXPECT_EQ(batched.reports, alone.reports);
    EXPECT_EQ(batched.trace, alone.trace);
    ASSERT_FALSE(batched.trace.empty());

    // What the cycles saw, so that equal reports are also the right ones.
    const auto &r = batched.reports;
    EXPECT_NE(Find(r, "shadow 0", 1).find("value=100.000000 rate=0.000000 error=[]"), std::string::npos);
    EXPECT_NE(Find(r, "shadow rate 1", 2).find("rate=100.000000 error=[]"), std::string::npos);
    EXPECT_NE(Find(r, "shadow rate 1", 4).find("rate=100.000000 error=[]"), std::string::npos);
    EXPECT_NE(Find(r, "shadow null 2", 1).find("error=[The query returned NULL"), std::string::npos)
        << Find(r, "shadow null 2", 1);
    EXPECT_NE(Find(r, "shadow long 3", 1).find("ORA-01406"), std::string::npos);
    EXPECT_NE(Find(r, "shadow twice 4", 1).find("value=5.000000"), std::string::npos);
    EXPECT_NE(Find(r, "shadow negative 5", 1).find("negative"), std::string::npos);
    EXPECT_NE(Find(r, "shadow missing 99", 1).find("ORA-01403"), std::string::npos);
    EXPECT_NE(Find(r, "real missing 999", 1).find("ORA-01403"), std::string::npos);
    EXPECT_NE(Find(r, "real 16", 1).find("value=0.000000 rate=0.000000 error=[]"), std::string::npos);
    EXPECT_NE(Find(r, "custom fails", 1).find("ORA-01476"), std::string::npos);
    EXPECT_NE(Find(r, "custom missing table", 1).find("ORA-00942"), std::string::npos);
    EXPECT_NE(Find(r, "custom value", 2).find("value=5.000000"), std::string::npos);
    EXPECT_NE(Find(r, "shadow ses 1/10", 1).find("value=8.000000"), std::string::npos);
    EXPECT_NE(Find(r, "shadow ses 0/11", 2).find("value=9.000000"), std::string::npos);
    EXPECT_NE(Find(r, "shadow ses 0/11", 3).find("ORA-01403"), std::string::npos);
    EXPECT_NE(Find(r, "shadow ses 0/12", 1).find("ORA-01403"), std::string::npos);
    EXPECT_NE(Find(r, "real own logons", 1).find("value=1.000000 rate=0.000000 error=[]"),
              std::string::npos);
    EXPECT_NE(Find(r, "real other logons", 2).find("value=1.000000"), std::string::npos);
    EXPECT_NE(Find(r, "real other logons", 3).find("ORA-01403"), std::string::npos)
        << "the session that disappeared";
    // The lost connection fails the session's first statement of the cycle; the others
    // reconnect, and the new session has a new id.
    EXPECT_NE(Find(r, "custom first", 3).find("ORA-03113"), std::string::npos)
        << Find(r, "custom first", 3);
    EXPECT_NE(Find(r, "real 16", 3).find("error=[]"), std::string::npos) << Find(r, "real 16", 3);
    EXPECT_NE(Find(r, "real own logons", 3).find("ORA-01403"), std::string::npos);
    EXPECT_NE(Find(r, "custom plain", 4).find("value=7.000000"), std::string::npos);

    // One by one, every V$SYSSTAT statement of the shadow session reads the view; batched,
    // one shared read answers the statistics it returns once with a value that fits, and
    // the four others (NULL, too long, twice, missing) are read one by one.
    EXPECT_EQ(alone.shadowReads, (std::vector<long>{7, 7, 7, 7}));
    EXPECT_EQ(batched.shadowReads, (std::vector<long>{5, 5, 5, 5}));
}

// Measurements of one session in table order: a V$ statistic, two statements that sleep
// as long as the shadow table says, a rate of the server's own clock behind them. Cycles run
// with the real clock; the sleep alternates between 1.2 s and nothing.
class SamplingBatchTimes : public SamplingBatch {
protected:
    struct Arrival {
        std::string name;
        ValueRecord record;
        std::chrono::steady_clock::time_point at;
    };
    static void DBG_STDCALL Arrived(ValueRecord record, const char *, uintptr_t context) {
        arrivals_.push_back({names[context], record, std::chrono::steady_clock::now()});
    }
    static inline std::vector<Arrival> arrivals_;
};

// Each value carries the time read just before it was produced: a rate of the server's
// clock is 1 per second, whatever the statement before it in the same round took. And a
// slow statement does not hold back the report of a statistic before it.
TEST_F(SamplingBatchTimes, EachValueHasTheTimeAtWhichItWasProduced) {
    ResetValues();
    names.clear();
    arrivals_.clear();
    sampling_test::CoreMonitor monitor(3600);
    ASSERT_TRUE(monitor.ok());
    const std::string shadow = sampling_test::LogonText(server_->connect, kShadowRole, kPassword);
    char error[1024] = "";
    auto activate = [&](const std::string &name, const std::string &value) {
        names.push_back(name);
        ASSERT_EQ(ActivateMeasurement(value.c_str(), name.c_str(), shadow.c_str(), error,
                                      sizeof error, &Arrived, names.size() - 1),
                  0)
            << name << ": " << error;
    };
    const uint64_t cycles = TheModule().completedCycles.load();
    // Rounds: the statistic; the first slow statement; the second slow one and the clock.
    activate("statistic", "1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0");
    activate("slow", "1SELECT 1 FROM pg_sleep((SELECT v FROM numbers))");
    activate("slow again", "1SELECT 2 FROM pg_sleep((SELECT v FROM numbers))");
    activate("clock", "2SELECT extract(epoch FROM clock_timestamp())");
    ASSERT_TRUE(AwaitCycleAfter(cycles));
    arrivals_.clear();

    const std::string role = kShadowRole;
    for (int n = 0; n < 6; ++n) {
        Execute("UPDATE " + role + ".numbers SET v = " + (n % 2 == 0 ? "1.2" : "0"));
        const auto started = std::chrono::steady_clock::now();
        RunSamplingCycle(*TheModule().session, CycleMode::Batched);
        if (n % 2 == 0) {
            // The statistic comes first in the table: it is reported before the slow
            // statements have run.
            ASSERT_FALSE(arrivals_.empty());
            const Arrival *statistic = nullptr;
            for (const Arrival &a : arrivals_)
                if (a.name == "statistic" && a.at >= started)
                    statistic = &a;
            ASSERT_NE(statistic, nullptr);
            EXPECT_LT(statistic->at - started, std::chrono::milliseconds(1000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    int rates = 0;
    for (const Arrival &a : arrivals_) {
        if (a.name != "clock" || a.record.kind != 1)
            continue;
        ++rates;
        EXPECT_NEAR(a.record.rate, 1.0, 0.15) << "rate " << rates;
    }
    // Five rates, or six when the thread's first cycle already sampled the clock.
    EXPECT_GE(rates, 5);
}

// A shared query that fails because of what it reads (here a division by zero, as a
// source whose column was renamed would fail) leaves its statistics to be read one by one,
// so that a broken source fails only its own statistics; one that fails for a reason of
// the session (here its statement time-out) gives its error to every statistic it was to
// answer, once: behind a stalled server each would wait out its own time-out. Either way
// each statistic reports what it reports read alone.
TEST_F(SamplingBatch, ASharedQueryThatFailsIsReadAloneOnlyWhenWhatItReadsFailed) {
    const std::string role = kShadowRole;
    Execute("CREATE SEQUENCE " + role + ".failing_reads");
    Execute("ALTER SEQUENCE " + role + ".failing_reads OWNER TO " + role);
    Execute("SELECT nextval('" + role + ".failing_reads')"); // from here last_value counts
    // The client keeps the role's own statement time-out (SetUp makes the role anew).
    Execute("ALTER ROLE " + role + " SET statement_timeout = '300ms'");
    const std::string counted = "nextval('" + role + ".failing_reads')";
    struct Case {
        std::string value;   // the view's value column
        const char *error;   // in each statistic's text
        int batchedReads;    // reads of the view in a batched cycle of three statistics
    } cases[] = {
        {"s.value / (SELECT 0 * " + counted + ")", "ORA-01476", 1 + 3},
        {"s.value + (SELECT 0 * " + counted + " + 0 * length(pg_catalog.pg_sleep(1)::text))",
         "ORA-01013", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        Execute("CREATE OR REPLACE VIEW " + role + ".\"v$sysstat\" AS SELECT s.statistic_no, " +
                c.value + " AS value FROM " + role + ".system_values s");
        ResetValues();
        auto readsOf = [&]() {
            pgoci_test::Logon admin(server_->adminUser, server_->adminPassword, server_->connect);
            int32_t n = 0;
            pgoci_test::fetchInt(admin, "SELECT last_value FROM " + role + ".failing_reads", &n,
                                 nullptr);
            return n;
        };
        std::vector<std::string> texts[2];
        int reads[2] = {0, 0};
        for (CycleMode mode : {CycleMode::OneByOne, CycleMode::Batched}) {
            const int m = mode == CycleMode::Batched ? 1 : 0;
            reports.clear();
            names.clear();
            sampling_test::CoreMonitor monitor(3600);
            ASSERT_TRUE(monitor.ok());
            const std::string shadow =
                sampling_test::LogonText(server_->connect, kShadowRole, kPassword);
            char error[1024] = "";
            const uint64_t cycles = TheModule().completedCycles.load();
            for (int statistic : {0, 1, 4}) {
                const std::string name = "failing " + std::to_string(statistic);
                const std::string value =
                    "1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = " + std::to_string(statistic);
                names.push_back(name);
                ASSERT_EQ(ActivateMeasurement(value.c_str(), name.c_str(), shadow.c_str(), error,
                                              sizeof error, &Record, names.size() - 1),
                          0);
            }
            ASSERT_TRUE(AwaitCycleAfter(cycles));
            reports.clear();
            platform::SetTimeSourceForTesting(&StandingClock);
            const int before = readsOf();
            RunSamplingCycle(*TheModule().session, mode);
            reads[m] = readsOf() - before;
            platform::SetTimeSourceForTesting(nullptr);
            texts[m] = reports;
        }
        EXPECT_EQ(texts[1], texts[0]);
        ASSERT_EQ(texts[1].size(), 3u);
        for (const std::string &text : texts[1])
            EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_EQ(reads[0], 3);
        EXPECT_EQ(reads[1], c.batchedReads);
    }
}

} // namespace
