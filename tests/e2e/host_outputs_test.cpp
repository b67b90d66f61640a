// What the installed dbgauge writes, against the throwaway server: no password in any
// text or file of a run whose server names one in the ways the client reads (a connection
// string's password or sslpassword, a URI's percent-encoded key, a value that looks like a
// URI), value strings without their mode refused before the run, and a run whose standard
// output fails that still completes its files, terminates the monitor and says so.
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HostOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = pgoci_test::server();
        if (db_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.SetEnv("PGPASSFILE", (scenario_.dir() / "no-pgpass").string());
    }
    const pgoci_test::Server *db_ = nullptr;
    e2e::Scenario scenario_;
};

TEST_F(HostOutputs, NoPasswordInAnyTextOrFile) {
    const std::string password = db_->monitorPassword;
    const std::string keyValue = "host=" + db_->host + " port=" + db_->port + " dbname=" +
                                 db_->database;
    struct Case {
        const char *name;
        std::string server;
    };
    const std::vector<Case> cases = {
        {"password in a connection string", keyValue + " password=" + password +
                                                " application_name=http://x"},
        {"sslpassword", keyValue + " sslpassword=" + password},
        {"URI with a percent-encoded key", "postgresql://" + db_->monitorUser + "@" + db_->host +
                                               ":" + db_->port + "/" + db_->database +
                                               "?p%61ssword=" + password},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On the command line it is refused, and not repeated.
        const auto refused = scenario_.Run("dbgauge", {"watch", "--server", c.server, "--user",
                                                       db_->monitorUser, "--measure",
                                                       "one=1SELECT 1", "--duration", "1"});
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_EQ((refused.out + refused.err).find(password), std::string::npos) << refused.err;

        // Through the environment it logs on; nothing written shows it.
        scenario_.SetEnv("DBGAUGE_SERVER", c.server);
        scenario_.SetEnv("DBGAUGE_PASSWORD", password);
        const fs::path csv = scenario_.dir() / "s.csv", chart = scenario_.dir() / "s.svg",
                       report = scenario_.dir() / "s.html";
        std::vector<std::string> texts;
        for (const char *format : {"text", "jsonl"}) {
            const auto run = scenario_.Run(
                "dbgauge", {"watch", "--user", db_->monitorUser, "--measure", "one=1SELECT 1",
                            "--interval", "0.5", "--duration", "2", "--format", format, "--csv",
                            csv.string(), "--chart", chart.string(), "--report",
                            report.string()});
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_NE((run.out + run.err).find("********"), std::string::npos) << run.out << run.err;
            texts.insert(texts.end(), {run.out, run.err, ReadFile(csv), ReadFile(chart),
                                       ReadFile(report)});
        }
        for (const std::string &text : texts)
            EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

TEST_F(HostOutputs, CollectionAndPrepareWriteNoPasswordAndPrepareChecksEachCounter) {
    scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
    const std::vector<std::string> logon = {"--server", db_->connect, "--user", db_->monitorUser};
    std::vector<std::string> args = {"collection", "--compact"};
    args.insert(args.end(), logon.begin(), logon.end());
    const auto collected = scenario_.Run("dbgauge", args);
    ASSERT_EQ(collected.exitCode, 0) << collected.err;
    EXPECT_EQ(collected.out.find(db_->monitorPassword), std::string::npos);
    const size_t data = collected.out.find("<monitorData>");
    ASSERT_NE(data, std::string::npos) << collected.out;
    const std::string monitorData = collected.out.substr(data, collected.out.find("</monitorData>") - data + 14);

    auto picks = [&](const std::string &statistic) {
        const fs::path file = scenario_.dir() / ("picks-" + statistic + ".xml");
        std::ofstream(file) << "<PerformanceMonitor>" << monitorData
                            << "<measurement object=\"V$SYSSTAT\" counter=\"" << statistic
                            << "\"/></PerformanceMonitor>";
        return file.string();
    };
    const auto good = scenario_.Run("dbgauge", {"prepare", picks("user commits")});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_NE(good.out.find("<counter"), std::string::npos) << good.out;
    EXPECT_EQ((good.out + good.err).find(db_->monitorPassword), std::string::npos) << good.out;

    // A statistic the database does not have is refused, not printed for a later run.
    const auto missing = scenario_.Run("dbgauge", {"prepare", picks("no such statistic")});
    EXPECT_NE(missing.exitCode, 0) << missing.out;
    EXPECT_EQ(missing.out.find("<counter"), std::string::npos) << missing.out;
}

// A value string without its mode never samples.
TEST_F(HostOutputs, MeasureWithoutItsModeIsRefusedBeforeTheRun) {
    scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
    for (const std::string measure : {"x=SELECT 1", "x=1", "x=3SELECT 1"}) {
        SCOPED_TRACE(measure);
        const auto run = scenario_.Run("dbgauge", {"watch", "--server", db_->connect, "--user",
                                                   db_->monitorUser, "--measure", measure,
                                                   "--duration", "2"});
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("--measure"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Summary"), std::string::npos) << run.out;
    }
}

// A reader that goes away, and a full disk: the run ends as on Ctrl-C, with its CSV
// complete, and exits 1 with the reason.
TEST_F(HostOutputs, AFailedWriteToStandardOutputEndsTheRunCleanly) {
    scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
    const fs::path csv = scenario_.dir() / "piped.csv";
    const std::string watch = "'" + (scenario_.prefix() / "bin/dbgauge").string() +
                              "' watch --server '" + db_->connect + "' --user '" +
                              db_->monitorUser + "' --measure 'one=1SELECT 1' --interval 0.2 "
                              "--duration 30 --format csv --csv '" + csv.string() + "'";
    struct Case {
        const char *name;
        std::string pipeline;
    };
    for (const Case &c : std::vector<Case>{
             {"head -1", watch + " | head -1 >/dev/null; echo \"status=${PIPESTATUS[0]}\" >&2"},
             {"/dev/full", watch + " >/dev/full; echo \"status=$?\" >&2"}}) {
        SCOPED_TRACE(c.name);
        const auto run = scenario_.RunProgram("/bin/bash", {"-c", c.pipeline});
        EXPECT_NE(run.err.find("status=1"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
        EXPECT_LT(run.elapsedMs, 25000) << "the run went on after its output failed";
        const std::string samples = ReadFile(csv);
        EXPECT_EQ(samples.rfind("time,measurement,kind,value,error\n", 0), 0u) << samples;
        EXPECT_EQ(samples.back(), '\n') << samples;
        if (std::string(c.name) == "head -1") { // the reader had the header line
            EXPECT_NE(samples.find(",one,"), std::string::npos) << samples;
        }
    }
}

// browse marks the per-session statistics that always read 0, told from the values: never
// one the server keeps per session (logons, connect time, locks held, sessions active are
// not 0 in the session that reads them), always the commits that the server counts and
// no session does; no counter of another object is marked. The JSON document gives each
// record its pick, which watch takes as it is.
TEST_F(HostOutputs, BrowseMarksStatisticsThatAlwaysReadZeroAndGivesPicksWatchTakes) {
    scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
    const std::vector<std::string> logon = {"--server", db_->connect, "--user", db_->monitorUser};
    std::vector<std::string> args = {"browse"};
    args.insert(args.end(), logon.begin(), logon.end());
    const auto text = scenario_.Run("dbgauge", args);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The counters of each object, with their marks.
    std::map<std::string, std::map<std::string, std::string>> marks;
    std::string object;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') {
            object = line;
        } else if (line.rfind("    ", 0) == 0 && line[4] != ' ') {
            const size_t mark = line.find("  [", 4);
            marks[object][line.substr(4, mark == std::string::npos ? std::string::npos : mark - 4)] =
                mark == std::string::npos ? "" : line.substr(mark);
        }
    }
    ASSERT_EQ(marks.count("V$SESSTAT"), 1u) << text.out;
    const auto &sessions = marks["V$SESSTAT"];
    for (const char *kept : {"logons current", "session connect time (ms)", "locks held",
                             "sessions active"})
        EXPECT_EQ(sessions.at(kept).find("always 0"), std::string::npos) << kept;
    EXPECT_NE(sessions.at("user commits").find("[always 0 per session]"), std::string::npos)
        << sessions.at("user commits");
    size_t alwaysZero = 0;
    for (const auto &[name, mark] : sessions)
        alwaysZero += mark.find("[always 0 per session]") != std::string::npos ? 1 : 0;
    EXPECT_GE(alwaysZero, 10u) << text.out;
    for (const auto &[other, counters] : marks) {
        if (other == "V$SESSTAT")
            continue;
        for (const auto &[name, mark] : counters)
            EXPECT_EQ(mark.find(" per session"), std::string::npos) << other << "/" << name;
    }

    args.push_back("--json");
    const auto json = scenario_.Run("dbgauge", args);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"counter\":\"user commits\",\"instance\":"), std::string::npos);
    EXPECT_TRUE(std::regex_search(json.out, std::regex("\"object\":\"V\\$SESSTAT\",\"counter\":"
                                                       "\"user commits\",[^}]*\"always_zero\":true\\}")))
        << json.out;
    std::smatch pick;
    ASSERT_TRUE(std::regex_search(json.out, pick,
                                  std::regex("\"pick\":\"(V\\$SYSSTAT/user commits/[^\"]+)\"")))
        << json.out;
    std::vector<std::string> watch = {"watch"};
    watch.insert(watch.end(), logon.begin(), logon.end());
    watch.insert(watch.end(), {"--pick", pick[1].str(), "--interval", "0.5", "--duration", "2",
                               "--format", "jsonl"});
    const auto run = scenario_.Run("dbgauge", watch);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\"object\":\"V$SYSSTAT\",\"counter\":\"user commits\""),
              std::string::npos) << run.out;
}

} // namespace
