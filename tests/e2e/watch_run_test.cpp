// The installed dbgauge's watch verb against the throwaway server: its exit statuses, the
// mistakes it refuses before the run, the host-paced interval, --fail-if, and a Ctrl-C
// that a long statement cannot hold up.
#include "tests/e2e/trial_window.h"
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"
#include "tests/pgoci/test_support.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class WatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = pgoci_test::server();
        if (db_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
        scenario_.SetEnv("PGPASSFILE", (scenario_.dir() / "no-pgpass").string());
    }

    // dbgauge watch logged on as the monitoring role, with args after the logon options.
    e2e::RunResult Watch(const std::vector<std::string> &args) {
        std::vector<std::string> all = {"watch", "--server", db_->connect, "--user",
                                        db_->monitorUser};
        all.insert(all.end(), args.begin(), args.end());
        return scenario_.Run("dbgauge", all);
    }

    // The installed configuration with its SamplingRate changed.
    void SetSamplingRate(int seconds) {
        std::ifstream in(scenario_.prefix() / "dat/monitors/dbgauge.cfg");
        std::stringstream text;
        text << in.rdbuf();
        const std::string changed = std::regex_replace(
            text.str(), std::regex("SamplingRate[ \t]*=[^\r\n]*"),
            "SamplingRate=" + std::to_string(seconds));
        ASSERT_NE(changed.find("SamplingRate=" + std::to_string(seconds)), std::string::npos);
        scenario_.WriteConfig(changed);
    }

    const pgoci_test::Server *db_ = nullptr;
    e2e::Scenario scenario_;
};

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(WatchRun, ExitStatusSaysHowTheRunWent) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string inOutput; // in stdout or stderr
    };
    const std::vector<Case> cases = {
        {"all good", {"--measure", "one=1SELECT 1", "--interval", "1", "--duration", "2"}, 0,
         " (PostgreSQL 1"},
        {"a statement that fails in the run",
         {"--measure", "one=1SELECT 1", "--measure", "late=1SELECT 1 / (CASE WHEN " + e2e::InTheTrial(db_->monitorUser) + " THEN 1 ELSE 0 END)",
          "--interval", "1", "--duration", "2"},
         1, "Failed: late: "},
        {"a rate that never got its second sample",
         {"--measure", "rate=2SELECT 1", "--interval", "5", "--duration", "1"}, 1,
         "No sample arrived"},
        {"a misspelled counter", {"--pick", "V$SYSSTAT/user comits/1/dbgauge", "--duration", "2"},
         2, "did you mean \"user commits\"?"},
        {"a lower-case object", {"--pick", "v$sysstat/user commits/1/dbgauge", "--duration", "2"},
         2, "did you mean \"V$SYSSTAT\"?"},
        {"a wrong instance", {"--pick", "V$SYSSTAT/user commits/7/nowhere", "--duration", "2"}, 2,
         "instance"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Watch(c.args);
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.inOutput), std::string::npos) << run.out << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.out.find("Summary"), std::string::npos) << "refused before the run";
        }
    }
}

// Each --measure statement is tested before the run as the monitor tests a custom
// counter's query, then runs once: one that cannot give a number is refused with status 2
// and its text, before anything is activated, instead of being sampled as a number read
// off a date, a boolean, a text or the first of its columns or rows.
TEST_F(WatchRun, MeasureStatementsThatGiveNoNumberAreRefusedBeforeTheRun) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad=1SELECT no_such_column FROM DUAL", "cannot be parsed at offset 7: "},
        {"null=1SELECT NULL::integer", "--measure null: "},
        {"empty=1;", "is not a SELECT statement"},
        {"comment=1-- c", "--measure comment: "},
        {"set=1SET application_name = x", "is not a SELECT statement"},
        {"none=1SELECT 1 WHERE false", "returns no row. It must return exactly one row."},
        {"now=1SELECT now()", "returns a column of data type 181, not a number."},
        {"yes=1SELECT true", "returns a column of data type 252, not a number."},
        {"text=1SELECT 'abc'", "returns a column of data type 1, not a number."},
        {"pair=2SELECT 1, 2", "returns more than one column. It must return exactly one"},
        {"rows=1SELECT 2 UNION SELECT 3", "returns more than one row. It must return exactly"},
    };
    for (const auto &[measure, inError] : cases) {
        SCOPED_TRACE(measure);
        const auto run = Watch({"--measure", "one=1SELECT 1", "--measure", measure,
                                "--interval", "1", "--duration", "2"});
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(inError), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was activated"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Summary"), std::string::npos) << run.out;
    }
    // A statement of one number in one row passes, whatever its numeric type.
    const auto run = Watch({"--measure", "int=1SELECT 42", "--measure",
                            "numeric=1SELECT 4.5::numeric", "--measure",
                            "count=1SELECT count(*) FROM pg_class", "--interval", "1",
                            "--duration", "1", "--format", "csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(",int,value,42,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(",numeric,value,4.5,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(",count,value,"), std::string::npos) << run.out;
}

// Without --interval the run keeps to the configured SamplingRate and still names the
// server's version; it shows no cycle time, which the samples' times cannot tell.
TEST_F(WatchRun, TheMonitorsOwnPaceShowsTheServerVersionAndNoCycleTime) {
    SetSamplingRate(1);
    const auto run = Watch({"--measure", "one=1SELECT 1", "--duration", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" (PostgreSQL 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(every 1 s)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("cycle time"), std::string::npos) << run.out;
}

// Browse records may come back in any order; the rows are the picks', and a pick given
// twice is one row.
TEST_F(WatchRun, PicksKeepTheirOrder) {
    // The monitor orders its records by name length: the longer name is picked first.
    const std::string logons = "V$SYSSTAT/logons current/1/dbgauge";
    const auto run = Watch({"--pick", logons, "--pick", "V$SYSSTAT/user commits/1/dbgauge",
                            "--pick", logons, "--interval", "1", "--duration", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string summary = run.out.substr(run.out.find("Summary"));
    const size_t first = summary.find("\nlogons current (V$SYSSTAT 1/dbgauge)");
    const size_t second = summary.find("\nuser commits (V$SYSSTAT 1/dbgauge)");
    ASSERT_NE(first, std::string::npos) << summary;
    ASSERT_NE(second, std::string::npos) << summary;
    EXPECT_LT(first, second) << summary;
    EXPECT_EQ(Count(summary, "\nlogons current ("), 1u) << summary;
}

TEST_F(WatchRun, CannotConnectIsStatusThree) {
    struct Case {
        const char *name;
        std::string server, password;
        std::vector<std::string> what;
    };
    const std::vector<Case> cases = {
        {"nothing listens", "127.0.0.1:1/dbgauge", db_->monitorPassword,
         {"--measure", "one=1SELECT 1"}},
        {"a wrong password", db_->connect, "not-the-password", {"--measure", "one=1SELECT 1"}},
        {"a wrong password while picking", db_->connect, "not-the-password",
         {"--pick", "V$SYSSTAT/user commits/1/dbgauge"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scenario_.SetEnv("DBGAUGE_PASSWORD", c.password);
        std::vector<std::string> args = {"watch", "--server", c.server, "--user",
                                         db_->monitorUser, "--duration", "2"};
        args.insert(args.end(), c.what.begin(), c.what.end());
        const auto run = scenario_.Run("dbgauge", args);
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_EQ(run.out.find("Summary"), std::string::npos) << run.out;
    }
}

TEST_F(WatchRun, UsageMistakesAreRefusedBeforeTheRun) {
    const std::string chart = (scenario_.dir() / "missing-dir/a.svg").string();
    struct Case {
        std::vector<std::string> args;
        std::string inError;
    };
    const std::vector<Case> cases = {
        {{"--duration", "inf"}, "--duration"},
        {{"--duration", "nan"}, "--duration"},
        {{"--duration", "-5"}, "--duration"},
        {{"--duration", "ten"}, "--duration"},
        {{"--interval", "0"}, "--interval"},
        {{"--interval", "inf"}, "--interval"},
        {{"--fail-if", "one>>"}, "--fail-if"},
        {{"--fail-if", "onee>1"}, "did you mean \"one\"?"},
        {{"--fail-if", "nothing>1"}, "the watched measurements:\n  one"},
        {{"--chart", chart}, "No such file or directory"},
        {{"--chart", (scenario_.dir() / "run.png").string()}, "written as SVG only"},
        {{"--chart", (scenario_.dir() / "run").string()}, "ends in .svg"},
        {{"--csv", scenario_.dir().string()}, "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"--measure", "one=1SELECT 1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Watch(args);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Summary"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(fs::path(chart).parent_path()));
    EXPECT_FALSE(fs::exists(scenario_.dir() / "run.png")) << "nothing written under the name";
}

TEST_F(WatchRun, IntervalGivesAboutOneSamplePerSecond) {
    // The monitor's own cycle runs every second too: its samples are not the run's.
    SetSamplingRate(1);
    const fs::path csv = scenario_.dir() / "samples.csv";
    const auto run = Watch({"--measure", "tick=1SELECT 1", "--measure",
                            "calls=2SELECT VALUE FROM V$SYSSTAT WHERE NAME = 'user commits'",
                            "--interval", "1", "--duration", "5", "--csv", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string samples = ReadFile(csv);
    for (const char *name : {",tick,", ",calls,"}) {
        SCOPED_TRACE(name);
        const size_t count = Count(samples, name);
        EXPECT_GE(count, 3u) << samples;
        EXPECT_LE(count, 7u) << samples;
    }
    EXPECT_NE(run.out.find("Cycles: "), std::string::npos) << run.out;
}

TEST_F(WatchRun, FailIfSetsTheStatusWhenCrossed) {
    struct Case {
        std::string threshold;
        int status;
    };
    for (const Case &c : std::vector<Case>{{"one>0.5", 1}, {"one>=1", 1}, {"one>1", 0},
                                           {"one<1", 0}}) {
        SCOPED_TRACE(c.threshold);
        const auto run = Watch({"--measure", "one=1SELECT 1", "--interval", "1", "--duration", "2",
                                "--fail-if", c.threshold});
        EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
        EXPECT_EQ(run.out.find("Threshold crossed: " + c.threshold) != std::string::npos,
                  c.status == 1)
            << run.out;
    }
    // A pick's measurement by its short name: the monitor's own session is logged on.
    const auto run = Watch({"--pick", "V$SYSSTAT/logons current/1/dbgauge", "--interval", "1",
                            "--duration", "2", "--fail-if", "logons current>0"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Threshold crossed: logons current>0"), std::string::npos) << run.out;
}

// Ctrl-C while a 60 s statement runs, sent once the server runs it: the stopping line at
// once, the run ends long before the statement would, and the server stops running it;
// alike in the trial of the statement before the run and in the run's cycles.
TEST_F(WatchRun, CtrlCDuringALongStatementStopsPromptly) {
    pgoci_test::Logon admin(db_->adminUser, db_->adminPassword, db_->connect);
    ASSERT_EQ(admin.rc, 0);
    auto running = [&admin](const std::string &marker) {
        int32_t count = 0;
        pgoci_test::fetchInt(admin,
                             "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                             "pid <> pg_backend_pid() AND query LIKE '%" + marker + "%'",
                             &count, nullptr);
        return count;
    };
    // The statement is slow in the trial before the run, or only in the run's cycles.
    for (const bool inTrial : {true, false}) {
        SCOPED_TRACE(inTrial ? "in the trial before the run" : "in the run's cycle");
        const std::string marker = inTrial ? "ctrlc-trial" : "ctrlc-cycle";
        const std::string seconds =
            inTrial ? "60" : "CASE WHEN " + e2e::InTheTrial(db_->monitorUser) + " THEN 0 ELSE 60 END";
        scenario_.SignalWhen([&] { return running(marker) > 0; }, SIGINT);
        const auto run = Watch({"--measure", "slow=1SELECT 1 FROM pg_sleep(" + seconds +
                                                 ") /* " + marker + " */",
                                "--interval", "1"});
        ASSERT_GE(run.signalledAtMs, 0) << "the statement never ran: " << run.err;
        EXPECT_NE(run.exitCode, e2e::kTimedOut);
        EXPECT_NE(run.err.find("stopping after the current statement"), std::string::npos)
            << run.err;
        EXPECT_NE(run.out.find("Summary"), std::string::npos) << run.out;
        EXPECT_LT(run.elapsedMs - run.signalledAtMs, 30000) << "held by the statement";
        int left = 1;
        for (int i = 0; i < 50 && left > 0; ++i) {
            left = running(marker);
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(left, 0) << "the server still runs the statement";
    }
}

// Ctrl-C ends a run without a duration as it ends any: the files are whole, and every
// output says that the run was cut short, which a shell sees in the status 130. A run
// that ran its course says it was not.
TEST_F(WatchRun, CtrlCCutsTheRunShortAndEveryOutputSaysSo) {
    const auto whole = Watch({"--measure", "one=1SELECT 1", "--interval", "1", "--duration", "1",
                              "--format", "jsonl"});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("\"interrupted\":false}\n"), std::string::npos) << whole.out;
    EXPECT_EQ(whole.err.find("Interrupted"), std::string::npos) << whole.err;

    const fs::path csv = scenario_.dir() / "cut.csv", report = scenario_.dir() / "cut.html",
                   chart = scenario_.dir() / "cut.svg";
    scenario_.SignalWhen([&csv] { return Count(ReadFile(csv), ",one,") >= 2; }, SIGINT);
    const auto run = Watch({"--measure", "one=1SELECT 1", "--interval", "1", "--format", "jsonl",
                            "--csv", csv.string(), "--report", report.string(), "--chart",
                            chart.string()});
    ASSERT_GE(run.signalledAtMs, 0) << run.err;
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("\nInterrupted by Ctrl-C (SIGINT) at "), std::string::npos) << run.err;
    const size_t lastLine = run.out.rfind('\n', run.out.size() - 2) + 1;
    EXPECT_EQ(run.out.compare(lastLine, 17, "{\"type\":\"summary\""), 0) << run.out;
    EXPECT_NE(run.out.find("\"interrupted\":true}\n", lastLine), std::string::npos) << run.out;
    EXPECT_NE(ReadFile(report).find("cut short by Ctrl-C (SIGINT)"), std::string::npos);
    EXPECT_NE(ReadFile(chart).find("</svg>"), std::string::npos);
    EXPECT_GE(Count(ReadFile(csv), ",one,"), 2u);
}

} // namespace
