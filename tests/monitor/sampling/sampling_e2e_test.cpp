// Activation and sampling through the C ABI: the sampling probe loads the installed
// library in a fresh process and drives it against the throwaway server with the real
// database client.
#include "oracle/logon_string.h"
#include "tests/e2e/scenario.h"
#include "tests/pgoci/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::LinesStartingWith;

constexpr const char *kCommitRate = "2SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0";

class SamplingE2E : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = pgoci_test::server();
        if (server_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        // The scenario's copy gets the real database client instead of the fake one.
        scenario_.UseClient(e2e::Client::None);
        fs::copy_file(fs::path(E2E_PREFIX) / "lib/liboci.so", scenario_.prefix() / "lib/liboci.so");
        scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=1\n");
    }
    std::string Logon(const std::string &user, const std::string &password) const {
        return LogonStringOf(user, server_->connect, password);
    }
    std::string MonitorLogon() const { return Logon(server_->monitorUser, server_->monitorPassword); }
    e2e::RunResult Probe(std::vector<std::string> steps) const {
        steps.insert(steps.begin(), "init");
        steps.push_back("terminate.timed");
        return scenario_.Run("dbgauge_probe", steps);
    }

    const pgoci_test::Server *server_ = nullptr;
    e2e::Scenario scenario_;
};

std::string Only(const std::string &out, const std::string &prefix) {
    auto lines = LinesStartingWith(out, prefix);
    EXPECT_EQ(lines.size(), 1u) << prefix << " in:\n" << out;
    return lines.empty() ? "" : lines.front();
}

TEST_F(SamplingE2E, PasswordWithSpacesAndEqualsRoundTripsToALogon) {
    pgoci_test::adminExecute("DROP ROLE IF EXISTS sampling_spaced");
    pgoci_test::adminExecute(
        "CREATE ROLE sampling_spaced LOGIN PASSWORD 'a b=c  d=' IN ROLE pg_monitor");
    auto result = Probe({"activate", "one", "1SELECT 1", Logon("sampling_spaced", "a b=c  d="),
                         "await", "one", "1"});
    EXPECT_EQ(Only(result.out, "activate one"), "activate one rc=0 text=[]") << result.err;
    EXPECT_EQ(Only(result.out, "sample one"), "sample one kind=0 value=1.000000 rate=0.000000 error=[]");
}

TEST_F(SamplingE2E, FailedLogonsAreRefusedWithoutAnEntry) {
    // The role's own schema shadows V$PROCESS with a table it may not read.
    pgoci_test::adminExecute("DROP SCHEMA IF EXISTS sampling_noprocess CASCADE");
    pgoci_test::adminExecute("DROP ROLE IF EXISTS sampling_noprocess");
    pgoci_test::adminExecute("CREATE ROLE sampling_noprocess LOGIN PASSWORD 'np' IN ROLE pg_monitor");
    pgoci_test::adminExecute("CREATE SCHEMA sampling_noprocess");
    pgoci_test::adminExecute("GRANT USAGE ON SCHEMA sampling_noprocess TO sampling_noprocess");
    pgoci_test::adminExecute("CREATE TABLE sampling_noprocess.\"v$process\" (x int)");
    auto result = Probe({"activate", "wrong", "1SELECT 1", Logon(server_->monitorUser, "not-it"),
                         "deactivate", "wrong", "1SELECT 1",
                         "activate", "noproc", "1SELECT 1", Logon("sampling_noprocess", "np")});
    const std::string wrong = Only(result.out, "activate wrong");
    EXPECT_NE(wrong.find("rc=-1"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("activated because the logon to the database failed: The logon to the "
                         "database failed: ORA-01017"),
              std::string::npos)
        << wrong;
    EXPECT_NE(Only(result.out, "deactivate wrong").find("rc=-1 text=[The measurement cannot be "
                                                        "deactivated because it was never"),
              std::string::npos);
    const std::string noProcess = Only(result.out, "activate noproc");
    EXPECT_NE(noProcess.find("rc=-1"), std::string::npos) << noProcess;
    EXPECT_NE(noProcess.find("cannot read the performance views it needs:  V$PROCESS."),
              std::string::npos)
        << noProcess;
}

// Fields longer than 99 bytes (a long password, a libpq connection string) are read whole.
TEST_F(SamplingE2E, LongLogonFieldsAreReadWhole) {
    const std::string password(120, 'p');
    pgoci_test::adminExecute("DROP ROLE IF EXISTS sampling_longpw");
    pgoci_test::adminExecute("CREATE ROLE sampling_longpw LOGIN PASSWORD '" + password +
                             "' IN ROLE pg_monitor");
    const std::string connection = "host=" + server_->host + " port=" + server_->port +
                                   " dbname=" + server_->database +
                                   " application_name=dbgauge_" + std::string(70, 'x');
    ASSERT_GT(connection.size(), 99u);
    auto result = Probe({"activate", "long", "1SELECT 1",
                         LogonStringOf("sampling_longpw", connection, password), "await",
                         "long", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Only(result.out, "activate long"), "activate long rc=0 text=[]");
    EXPECT_EQ(Only(result.out, "sample long"),
              "sample long kind=0 value=1.000000 rate=0.000000 error=[]");
}

TEST_F(SamplingE2E, ALogonStringLongerThanAnyTheLibraryWritesIsRefused) {
    // A working connection string padded with an application name (the server keeps 63
    // bytes of it) up to exactly the longest logon string, then one byte past it.
    const std::string base = "host=" + server_->host + " port=" + server_->port +
                             " dbname=" + server_->database + " application_name=dbgauge_";
    const auto logon = [&](size_t padding) {
        return LogonStringOf(server_->monitorUser, base + std::string(padding, 'x'), server_->monitorPassword);
    };
    size_t padding = 0;
    while (logon(padding).size() < 1024)
        ++padding;
    ASSERT_EQ(logon(padding).size(), 1024u);
    auto result = Probe({"activate", "longest", "1SELECT 1", logon(padding), "activate",
                         "longer", "1SELECT 1", logon(padding + 1)});
    EXPECT_EQ(Only(result.out, "activate longest "), "activate longest rc=0 text=[]");
    const std::string refused = Only(result.out, "activate longer ");
    EXPECT_NE(refused.find("rc=-1 text=[The measurement could not be activated because the logon "
                           "to the database failed: The logon is too long: its logon string is "
                           "1025 bytes, and a logon string holds at most 1024"),
              std::string::npos)
        << refused;
}

TEST_F(SamplingE2E, MalformedLogonStringsAreRefused) {
    const std::string whole = MonitorLogon();
    const std::vector<std::string> malformed = {
        "",                                           // no field at all
        "srvname=3 abc usrname=4 perf",               // the password field is missing
        "srvname=x abc usrname=4 perf passwd=0  ",    // a length that is not a number
        "srvname=3 abc usrname=4 perf passwd=900 pw", // declares more than it holds
        whole.substr(0, whole.find("passwd=") + 9),   // cut inside the password
    };
    std::vector<std::string> steps;
    for (size_t i = 0; i < malformed.size(); ++i)
        steps.insert(steps.end(), {"activate", "m" + std::to_string(i), "1SELECT 1", malformed[i]});
    auto result = Probe(steps);
    for (size_t i = 0; i < malformed.size(); ++i) {
        const std::string line = Only(result.out, "activate m" + std::to_string(i) + " ");
        EXPECT_NE(line.find("rc=-1 text=[The measurement could not be activated because the logon "
                            "to the database failed: the logon string is not well formed"),
                  std::string::npos)
            << malformed[i] << " -> " << line;
    }
}

TEST_F(SamplingE2E, ValueOnTheFirstCycleRateFromTheSecond) {
    auto result = Probe({"activate", "rate", kCommitRate, MonitorLogon(), "activate", "value",
                         "1SELECT 42", MonitorLogon(), "await", "value", "3", "deactivate", "value",
                         "1SELECT 42", "deactivate", "rate", kCommitRate});
    const auto values = LinesStartingWith(result.out, "sample value ");
    const auto rates = LinesStartingWith(result.out, "sample rate ");
    ASSERT_GE(values.size(), 3u) << result.out;
    EXPECT_EQ(values.front(), "sample value kind=0 value=42.000000 rate=0.000000 error=[]");
    // Both are sampled in the same cycles; the rate has no report on its first cycle.
    EXPECT_EQ(rates.size() + 1, values.size()) << result.out;
    for (const auto &rate : rates)
        EXPECT_NE(rate.find("kind=1"), std::string::npos) << rate;
}

TEST_F(SamplingE2E, FailedSamplesCarryTheirTexts) {
    struct Case {
        const char *name, *valueString, *expected;
    } cases[] = {
        {"norow", "1SELECT 1 WHERE false", "kind=0 value=2.200000 rate=0.000000 error=[ORA-01403"},
        {"null", "1SELECT NULL::int", "error=[The query returned NULL"},
        {"negative", "1SELECT -5", "kind=0 value=-5.000000 rate=0.000000 error=[The sampled value is negative"},
        {"empty", "", "error=[The measurement has no statement to sample"},
        {"missing", "1SELECT x FROM no_such_table", "value=2.200000 rate=0.000000 error=[ORA-00942"},
        // Numbers that are no numbers are never good samples.
        {"nan", "1SELECT 'NaN'::float8", "error=[The sampled value nan is not a finite number"},
        {"infinity", "1SELECT '-Infinity'::float8", "error=[The sampled value -inf is not a finite"},
        // The conversion stops at a decimal comma; a value too long for its text is an error.
        {"comma", "1SELECT '12,5'", "kind=0 value=12.000000 rate=0.000000 error=[]"},
        {"long", "1SELECT 123456789012345678901234567890.5", "error=[ORA-01406"},
    };
    std::vector<std::string> steps;
    for (const auto &c : cases)
        steps.insert(steps.end(), {"activate", c.name, c.valueString, MonitorLogon()});
    for (const auto &c : cases)
        steps.insert(steps.end(), {"await", c.name, "1"});
    auto result = Probe(steps);
    for (const auto &c : cases) {
        const auto samples = LinesStartingWith(result.out, std::string("sample ") + c.name + " ");
        ASSERT_FALSE(samples.empty()) << c.name << "\n" << result.out;
        EXPECT_NE(samples.front().find(c.expected), std::string::npos) << samples.front();
    }
}

// What a statement gives is the same on the sampling thread (a batched cycle) and on a
// pull: a statement without a result set fails (it has no value, least of all the preset
// one), and the value text is read as the C library reads numbers, a number too large to
// hold being no finite number.
TEST_F(SamplingE2E, ValuesAreTheSameOnTheThreadAndOnAPull) {
    struct Case {
        const char *name, *valueString, *sampled, *pulled;
    } cases[] = {
        {"nothing", "1", "error=[ORA-01002: fetch out of sequence", "rc=-1 "},
        {"semicolon", "1;", "error=[ORA-01002: fetch out of sequence", "rc=-1 "},
        {"comment", "1-- c", "error=[ORA-01002: fetch out of sequence", "rc=-1 "},
        {"set", "1SET application_name = x", "error=[ORA-01002: fetch out of sequence", "rc=-1 "},
        {"norow", "1SELECT 1 WHERE false", "error=[ORA-01403: no data found", "rc=-1 "},
        {"huge", "1SELECT '1e309'", "error=[The sampled value inf is not a finite number",
         "rc=-1 "},
        {"hex", "1SELECT '0x10'", "kind=0 value=16.000000 rate=0.000000 error=[]",
         "rc=0 untouched=no kind=0 value=16.000000 text=[]"},
    };
    std::vector<std::string> steps;
    for (const auto &c : cases)
        steps.insert(steps.end(), {"activate", c.name, c.valueString, MonitorLogon()});
    for (const auto &c : cases)
        steps.insert(steps.end(), {"await", c.name, "1", "pull", c.name, c.valueString});
    auto result = Probe(steps);
    for (const auto &c : cases) {
        const auto samples = LinesStartingWith(result.out, std::string("sample ") + c.name + " ");
        ASSERT_FALSE(samples.empty()) << c.name << "\n" << result.out;
        EXPECT_NE(samples.front().find(c.sampled), std::string::npos) << samples.front();
        const std::string pull = Only(result.out, std::string("pull ") + c.name + " ");
        EXPECT_NE(pull.find(c.pulled), std::string::npos) << pull;
        if (c.sampled[0] == 'e') {
            // A failed pull carries the same text as the failed sample.
            const std::string text = c.sampled + std::strlen("error=[");
            EXPECT_NE(pull.find("text=[" + text), std::string::npos) << pull;
        }
    }
}

TEST_F(SamplingE2E, IdentityIsValueStringAndName) {
    auto result = Probe({"activate", "twice", "1SELECT 7", MonitorLogon(),   // same pair twice:
                         "activate", "twice", "1SELECT 7", MonitorLogon(),   // one entry
                         "activate", "other", "1SELECT 7", MonitorLogon(),   // a second name
                         "await", "twice", "2", "await", "other", "2",
                         "deactivate", "twice", "1SELECT 7", "deactivate", "other", "1SELECT 7"});
    EXPECT_EQ(LinesStartingWith(result.out, "activate").size(), 3u);
    const auto twice = LinesStartingWith(result.out, "sample twice ").size();
    const auto other = LinesStartingWith(result.out, "sample other ").size();
    // One entry per pair: both are sampled once per cycle.
    EXPECT_LE(twice > other ? twice - other : other - twice, 1u) << result.out;
}

TEST_F(SamplingE2E, DeactivationStopsSamplingAndPullsOfInactiveReportNothing) {
    auto result = Probe({"deactivate", "never", "1SELECT 1",
                         "activate", "m", "1SELECT 3", MonitorLogon(), "await", "m", "1",
                         "deactivate", "m", "1SELECT 3", "deactivate", "m", "1SELECT 3",
                         "pull", "m", "1SELECT 3", "pull", "never", "1SELECT 1",
                         "activate", "m", "1SELECT 3", MonitorLogon(), "pull", "m", "1SELECT 3"});
    EXPECT_NE(Only(result.out, "deactivate never").find("rc=-1 text=[The measurement cannot be"),
              std::string::npos);
    EXPECT_EQ(LinesStartingWith(result.out, "deactivate m rc=0 text=[]").size(), 2u) << result.out;
    const auto pulls = LinesStartingWith(result.out, "pull m ");
    ASSERT_EQ(pulls.size(), 2u) << result.out;
    EXPECT_EQ(pulls[0].substr(0, 27), "pull m rc=1 untouched=yes k");
    EXPECT_EQ(pulls[1], "pull m rc=0 untouched=no kind=0 value=3.000000 text=[]");
    EXPECT_NE(Only(result.out, "pull never").find("rc=-1 untouched=yes"), std::string::npos);
}

TEST_F(SamplingE2E, TerminateEndsAWaitAtOnceAndForgetsTheMeasurements) {
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=600\n");
    // The thread's first cycle ran when it started; it then waits ten minutes.
    auto result = scenario_.Run("dbgauge_probe",
                                {"init", "activate", "m", "1SELECT 5", MonitorLogon(), "sleep",
                                 "300", "terminate.timed", "init", "pull", "m", "1SELECT 5",
                                 "activate", "n", "1SELECT 6", MonitorLogon(), "pull", "n",
                                 "1SELECT 6", "terminate.timed"});
    const auto terminates = LinesStartingWith(result.out, "terminate rc=0");
    ASSERT_EQ(terminates.size(), 2u) << result.out << result.err;
    std::smatch ms;
    ASSERT_TRUE(std::regex_search(terminates[0], ms, std::regex("ms=([0-9]+)")));
    EXPECT_LT(std::stol(ms[1]), 10000) << "the sampling thread waited out its interval";
    // After a new InitMonitor the old measurement is unknown; a new one is sampled on a
    // new connection.
    EXPECT_NE(Only(result.out, "pull m").find("rc=-1"), std::string::npos);
    EXPECT_EQ(Only(result.out, "pull n"),
              "pull n rc=0 untouched=no kind=0 value=6.000000 text=[]");
    EXPECT_EQ(Only(result.out, "sample n"), "sample n kind=0 value=6.000000 rate=0.000000 error=[]");
}

// The ways a host ends: exit() or a return from main with the library still loaded, or
// dlclose then a return. Each must end the process promptly, the sampling thread running
// and inside a long statement (it follows the first measurement in the cycle).
TEST_F(SamplingE2E, HostThatEndsWithoutTerminateEndsPromptly) {
    scenario_.SetTimeLimit(30);
    for (const char *ending : {"exit", "keep-loaded", "unload"}) {
        auto result = scenario_.Run("dbgauge_probe",
                                    {"init", "activate", "m", "1SELECT 1", MonitorLogon(),
                                     "activate", "slow", "1SELECT 1 FROM pg_sleep(30)",
                                     MonitorLogon(), "await", "m", "1", "sleep", "300", ending});
        EXPECT_EQ(result.exitCode, 0) << ending << "\n" << result.out << result.err;
        EXPECT_LT(result.elapsedMs, 10000) << ending;
        EXPECT_EQ(Only(result.out, "await m"), "await m got=1") << ending;
    }
}

// A host that initialised the monitor and never activated anything ends without
// TerminateMonitor: by exit() and by a return from main with the library loaded.
TEST_F(SamplingE2E, HostThatInitialisedOnlyEndsCleanly) {
    scenario_.SetTimeLimit(30);
    for (const char *ending : {"exit", "keep-loaded"}) {
        auto result = scenario_.Run("dbgauge_probe", {"init", ending});
        EXPECT_EQ(result.exitCode, 0) << ending << "\n" << result.out << result.err;
        EXPECT_EQ(Only(result.out, "init"), "init rc=0 text=[]") << ending;
    }
}

// exit() from inside a value callback ends the process promptly with the host's status:
// on the sampling thread, and inside the host's own pull while the sampling thread waits
// for the lock that the pull holds.
TEST_F(SamplingE2E, CallbackThatEndsTheProcessEndsItWithItsStatus) {
    scenario_.SetTimeLimit(30);
    const std::string logon = MonitorLogon();
    auto onThread = scenario_.Run("dbgauge_probe",
                                  {"init", "reenter", "x", "1SELECT 1", logon, "exit", "sleep",
                                   "20000"});
    EXPECT_EQ(onThread.exitCode, 7) << onThread.out << onThread.err;
    EXPECT_EQ(Only(onThread.out, "reenter x"), "reenter x exit");
    EXPECT_LT(onThread.elapsedMs, 15000);

    auto inPull = scenario_.Run("dbgauge_probe",
                                {"init", "reenter", "p", "1SELECT 1", logon, "exit-in-pull",
                                 "await", "p", "1", "pull", "p", "1SELECT 1"});
    EXPECT_EQ(inPull.exitCode, 7) << inPull.out << inPull.err;
    EXPECT_EQ(Only(inPull.out, "reenter p"), "reenter p exit-in-pull");
    EXPECT_LT(inPull.elapsedMs, 15000);
}

// InitMonitor and TerminateMonitor on one host thread while others activate, pull,
// deactivate and browse: every call returns, nothing crashes, and the monitor still works
// afterwards.
TEST_F(SamplingE2E, InitialiseAndTerminateWhileOtherThreadsActivate) {
    scenario_.SetTimeLimit(120);
    auto result = scenario_.Run("dbgauge_probe",
                                {"race", "4000", MonitorLogon(), "init", "activate", "after",
                                 "1SELECT 5", MonitorLogon(), "await", "after", "1",
                                 "terminate.timed"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string race = Only(result.out, "race");
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(race, counts, std::regex("race inits=(\\d+) activations=(\\d+)")))
        << race;
    EXPECT_GT(std::stoi(counts[1]), 0) << race;
    EXPECT_GT(std::stoi(counts[2]), 0) << race;
    EXPECT_EQ(Only(result.out, "await after"), "await after got=1");
    EXPECT_EQ(Only(result.out, "terminate rc=").rfind("terminate rc=0 ", 0), 0u) << result.out;
}

// dlclose really unloads the library (nothing pins it), and a new load starts afresh: a
// new load notice, a new InitMonitor and sampling again.
TEST_F(SamplingE2E, UnloadedLibraryIsGoneAndALoadStartsAfresh) {
    const std::string fifo = (scenario_.prefix().parent_path() /
                              "{7077FF80-EDDF-11d3-92D0-0050049D1BF1}").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto result = scenario_.Run(
        "dbgauge_probe",
        {"init", "activate", "m", "1SELECT 1", MonitorLogon(), "await", "m", "1", "unload",
         "load.default", "init", "activate", "n", "1SELECT 2", MonitorLogon(), "await", "n", "1",
         "terminate.timed", "unload"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(LinesStartingWith(result.out, "unload"),
              (std::vector<std::string>{"unload mapped=no", "unload mapped=no"}))
        << result.out;
    EXPECT_EQ(Only(result.out, "load ok"), "load ok");
    EXPECT_EQ(LinesStartingWith(result.out, "init rc=0 text=[]").size(), 2u) << result.out;
    EXPECT_EQ(Only(result.out, "sample n"), "sample n kind=0 value=2.000000 rate=0.000000 error=[]");
    unsigned char notices[16];
    EXPECT_EQ(read(reader, notices, sizeof notices), 8) << "one load notice per load";
    close(reader);
}

// A callback that calls back in: it activates and pulls a new measurement (the tables grow
// under the sample being reported), or tries to stop or re-initialise the monitor from
// the sampling thread, which is refused with a text. Sampling goes on in every case.
TEST_F(SamplingE2E, CallbacksThatCallBackIn) {
    const std::string logon = MonitorLogon();
    auto result = Probe({"reenter", "grow", "1SELECT 1", logon, "activate-pull",
                         "reenter", "stop", "1SELECT 2", logon, "terminate",
                         "reenter", "again", "1SELECT 3", logon, "init",
                         "await", "grow", "3", "await", "grow+", "2", "await", "stop", "3",
                         "await", "again", "3"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Only(result.out, "reenter grow"),
              "reenter grow activate-pull activate=0 pull=0 text=[]");
    EXPECT_EQ(Only(result.out, "reenter stop"), "reenter stop terminate rc=-1");
    const std::string again = Only(result.out, "reenter again");
    EXPECT_EQ(again.rfind("reenter again init rc=-1 text=[InitMonitor cannot be called from "
                          "inside a value callback",
                          0),
              0u)
        << again;
    for (const char *name : {"grow", "grow+", "stop", "again"})
        EXPECT_GE(LinesStartingWith(result.out, std::string("sample ") + name + " ").size(), 2u)
            << name << "\n" << result.out;
    EXPECT_EQ(Only(result.out, "terminate rc="), LinesStartingWith(result.out, "terminate rc=0")[0]);

    // The same from a pull: the callback runs on the host's thread inside GetNewData.
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=600\n");
    auto pulled = Probe({"reenter", "p", "1SELECT 4", logon, "activate-pull", "sleep", "200",
                         "pull", "p", "1SELECT 4", "pull", "p+", "1SELECT 4"});
    EXPECT_EQ(pulled.exitCode, 0) << pulled.out << pulled.err;
    EXPECT_EQ(LinesStartingWith(pulled.out, "reenter p activate-pull activate=0 pull=0").size(),
              1u)
        << pulled.out;
    EXPECT_EQ(Only(pulled.out, "pull p+"),
              "pull p+ rc=0 untouched=no kind=0 value=4.000000 text=[]");
}

} // namespace
