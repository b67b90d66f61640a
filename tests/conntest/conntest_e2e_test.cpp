// The connection test through the installed library's C ABI: TestMachine run by the tss
// probe (a host in P/bin) with the real pingdb beside it against the throwaway server,
// and with stand-in children in its place; pingdb driven directly through its section;
// and the reference host's ping and check --server.
#include "conntest/section_protocol.h"
#include "oracle/logon_string.h"
#include "platform/child_process.h"
#include "platform/shared_memory.h"
#include "tests/e2e/installed_catalogue.h"
#include "tests/e2e/scenario.h"
#include "tests/e2e/test_role.h"
#include "tests/pgoci/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::LinesStartingWith;
using e2e::Message;
using e2e::Role;

#define REQUIRE_SERVER()                                                                   \
    if (pgoci_test::server() == nullptr)                                                   \
    GTEST_SKIP() << "DBGAUGE_TEST_PG is not set"

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of "key=value" in a report of lines.
std::string ReportValue(const std::string &report, const std::string &key) {
    const auto lines = LinesStartingWith(report, key + "=");
    return lines.empty() ? "<missing>" : lines[0].substr(key.size() + 1);
}

class ConnectionTestE2E : public ::testing::Test {
protected:
    // The stand-in child in pingdb's place, behaving as mode says.
    void UseStandIn(const std::string &mode) {
        const fs::path bin = scenario_.prefix() / "bin";
        // Removed first: a stand-in of an earlier run may still be running from it.
        fs::remove(bin / "pingdb");
        fs::copy_file(bin / "conntest_standin", bin / "pingdb");
        scenario_.SetEnv("STANDIN_MODE", mode);
    }
    // Runs TestMachine once on logon, with an error buffer of size bytes; the probe's
    // command line holds no logon text.
    std::string Test(const std::string &logon, int size = 1024) {
        scenario_.SetEnv("TEST_LOGON", logon);
        auto run = scenario_.Run("dbgauge_probe", {"init", "test", std::to_string(size),
                                                       "TEST_LOGON", "tss-terminate"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        lastElapsedMs_ = run.elapsedMs;
        const auto lines = LinesStartingWith(run.out, "test ");
        return lines.empty() ? run.out + run.err : lines[0];
    }
    fs::path Record() const { return scenario_.prefix() / "standin.record"; }

    e2e::Scenario scenario_;
    long long lastElapsedMs_ = 0;
};

std::string Verdict(int rc, const std::string &text) {
    return "test rc=" + std::to_string(rc) + " text=[" + text + "] guard=ok";
}

TEST_F(ConnectionTestE2E, RealPingdbGivesTheTextsTheMonitorGives) {
    REQUIRE_SERVER();
    const std::string server = pgoci_test::server()->connect;
    Role good("conntest_good", "pw-conntest");
    // A password well beyond 99 characters, with spaces and "=": read whole, it works.
    Role longPassword("conntest_long", std::string(150, 'p') + " = " + std::string(147, 'q'));
    // A role that may not read V$PROCESS: its own table of that name shadows the view.
    Role noViews("conntest_noviews", "pw-noviews");
    pgoci_test::adminExecute("CREATE TABLE conntest_noviews.\"v$process\" (x int)");
    scenario_.UseClient(e2e::Client::Installed);

    struct Case {
        std::string label, server, user, password;
        bool works;
    };
    const std::vector<Case> cases = {
        {"good", server, good.name, good.password, true},
        {"long password", server, longPassword.name, longPassword.password, true},
        {"wrong password", server, good.name, "wrong", false},
        {"unreachable server", "127.0.0.1:1", good.name, good.password, false},
        {"views not readable", server, noViews.name, noViews.password, false},
    };
    // The monitor's own logon text for each case comes from tss_get_browse_data in the
    // same probe run, next to TestMachine's.
    std::vector<std::string> steps = {"tss-init"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const std::string var = "TEST_LOGON_" + std::to_string(i);
        scenario_.SetEnv(var, LogonStringOf(c.user, c.server, c.password));
        scenario_.SetEnv("TEST_PASSWORD_" + std::to_string(i), c.password);
        steps.insert(steps.end(), {"params", "3", "server", c.server, "usr", c.user, "pwd",
                                   "$TEST_PASSWORD_" + std::to_string(i), "tss.pull", "0", "test",
                                   "1024", var});
    }
    steps.push_back("tss-terminate");
    auto run = scenario_.Run("dbgauge_probe", steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto pulls = LinesStartingWith(run.out, "pull ");
    const auto tests = LinesStartingWith(run.out, "test ");
    ASSERT_EQ(tests.size(), cases.size()) << run.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        if (cases[i].works) {
            EXPECT_EQ(pulls[i], "pull ok=1 code=0 text=[]");
            EXPECT_EQ(tests[i], Verdict(0, "untouched"));
            continue;
        }
        const std::string prefix = "pull ok=0 code=-1 text=[";
        ASSERT_EQ(pulls[i].rfind(prefix, 0), 0u) << pulls[i];
        const std::string monitorText =
            pulls[i].substr(prefix.size(), pulls[i].size() - prefix.size() - 1);
        EXPECT_FALSE(monitorText.empty());
        EXPECT_EQ(tests[i], Verdict(-1, monitorText));
    }
    EXPECT_NE(tests[4].find(Message(-95014, {" V$PROCESS"})), std::string::npos) << tests[4];
}

TEST_F(ConnectionTestE2E, PingdbGivesUpOnAServerThatNeverAnswers) {
    scenario_.UseClient(e2e::Client::Installed);
    // A listener that never accepts: the connection is made, the logon never answered.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    scenario_.SetEnv(conntest::kLimitVariable, "3");
    const std::string verdict = Test(LogonStringOf("nobody", server, "pw"));
    close(listener);
    // pingdb's own limit (five sixths of the test's) ends it with its text, before the
    // test's limit would stop it.
    EXPECT_NE(verdict.find("test rc=-1 text=[The database server did not complete the logon "
                           "within 2.5 seconds"),
              std::string::npos)
        << verdict;
    EXPECT_LT(lastElapsedMs_, 10000);
}

TEST_F(ConnectionTestE2E, WithoutAUsablePingdbTheChildCannotBeStarted) {
    const fs::path pingdb = scenario_.prefix() / "bin/pingdb";
    const std::string logon = LogonStringOf("u", "db", "p");
    fs::permissions(pingdb, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Test(logon), Verdict(-1, Message(-95024)));
    fs::remove(pingdb);
    EXPECT_EQ(Test(logon), Verdict(-1, Message(-95024)));
    EXPECT_EQ(Test(logon, 10), Verdict(-1, Message(-95024).substr(0, 9)));
}

TEST_F(ConnectionTestE2E, LogonStringsThatCannotBeHandedOver) {
    UseStandIn("ok");
    const std::string garbage = Test("srvname=3 db usrname=99 short");
    EXPECT_NE(garbage.find("test rc=-1 text=[The connection test cannot run: the logon string is "
                           "not well formed"),
              std::string::npos)
        << garbage;
    // Longer than any logon string the library writes (and so than any activation
    // accepts): refused with the limit, however much room the section has.
    for (size_t server : {size_t{944}, size_t{3900}, size_t{5000}}) {
        SCOPED_TRACE(server);
        const std::string oversized = Test(LogonStringOf("u", std::string(server, 's'), "p"));
        EXPECT_NE(oversized.find("test rc=-1 text=[The connection test cannot run: The logon is "
                                 "too long"),
                  std::string::npos)
            << oversized;
        EXPECT_NE(oversized.find("at most 1024"), std::string::npos) << oversized;
    }
    // The longest logon string there is still goes.
    const std::string longest = LogonStringOf("u", std::string(943, 's'), "p");
    ASSERT_EQ(longest.size(), 1024u);
    EXPECT_EQ(Test(longest), Verdict(0, "untouched"));
}

TEST_F(ConnectionTestE2E, TheChildsVerdictBecomesTheResult) {
    const std::string forty = "forty characters of failure text here ok";
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string mode;
        int size;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ok", 1024, Verdict(0, "untouched")},
        {"text:" + forty, 1024, Verdict(-1, forty)},
        {"text:" + forty, 41, Verdict(-1, forty)},
        {"text:" + forty, 10, Verdict(-1, forty.substr(0, 9))},
        {"text:" + forty, 1, Verdict(-1, "")},
        {"silent", 1024, Verdict(-1, "")},
        // A text that quotes a connection string has its password masked.
        {"text:server \"host=h password=Sekr3t dbname=x\" refused", 1024,
         Verdict(-1, "server \"host=h password=******** dbname=x\" refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode + " size " + std::to_string(c.size));
        UseStandIn(c.mode);
        EXPECT_EQ(Test(LogonStringOf("u", "db", "p"), c.size), c.expected);
    }
}

TEST_F(ConnectionTestE2E, AChildThatOutlivesTheLimitIsKilled) {
    UseStandIn("sleep");
    scenario_.SetEnv("STANDIN_RECORD", Record().string());
    scenario_.SetEnv(conntest::kLimitVariable, "1");
    EXPECT_EQ(Test(LogonStringOf("u", "db", "p")), Verdict(-1, Message(-95025)));
    // Stopped at the limit, not after the child's 60 seconds.
    EXPECT_LT(lastElapsedMs_, 20000);
    const std::string pid = ReadFile(Record());
    ASSERT_FALSE(pid.empty());
    // Killed and reaped: had it been left running, the orphan would still sleep.
    EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n'))));
}

TEST_F(ConnectionTestE2E, ThePasswordIsInNoNameAndNoCommandLine) {
    UseStandIn("inspect");
    scenario_.SetEnv("STANDIN_RECORD", Record().string());
    const std::string secret = "Sekr3t-" + std::to_string(getpid()) + "-conntest";
    // Controls that the child's search finds what is there: one process whose command line
    // holds the secret, one name under /dev/shm that does, and one section whose bytes do.
    platform::ChildProcess control;
    std::string error;
    ASSERT_TRUE(control.Start("/bin/sh", {"sh", "-c", "sleep 30", secret}, error)) << error;
    std::string controlError;
    auto controlSection = platform::SharedSection::Create("control-" + secret, 16, controlError);
    ASSERT_TRUE(controlSection) << controlError;
    auto controlContent =
        platform::SharedSection::Create("control-content_" + std::to_string(getpid()), 64,
                                        controlError);
    ASSERT_TRUE(controlContent) << controlError;
    std::memcpy(controlContent->data(), secret.c_str(), secret.size());

    EXPECT_EQ(Test(LogonStringOf("user@x", "db/name", secret)), Verdict(0, "untouched"));
    const std::string report = ReadFile(Record());
    EXPECT_EQ(ReportValue(report, "argc"), "2") << report;
    // The command line is the mapping name alone: process id, counter, random bits.
    EXPECT_TRUE(std::regex_match(ReportValue(report, "argument"),
                                 std::regex("[0-9]+_[0-9]+_[0-9a-f]{16}")))
        << report;
    EXPECT_EQ(ReportValue(report, "password-length"), std::to_string(secret.size()));
    // While the child runs, the section has no name any more, and its request is wiped.
    EXPECT_EQ(ReportValue(report, "section-listed"), "no") << report;
    EXPECT_EQ(ReportValue(report, "request-wiped"), "yes");
    EXPECT_EQ(ReportValue(report, "cmdline-hits"), "1") << report;
    EXPECT_EQ(ReportValue(report, "shm-hits"), "1") << report;
    EXPECT_EQ(ReportValue(report, "shm-content-hits"), "1") << report;
}

// The files under /dev/shm whose bytes hold text.
std::vector<std::string> SharedMemoryHolding(const std::string &text) {
    std::vector<std::string> holding;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/dev/shm", error)) {
        if (ReadFile(entry.path()).find(text) != std::string::npos)
            holding.push_back(entry.path().string());
    }
    return holding;
}

// The entries under /dev/shm of the sections that process id made.
std::vector<fs::path> SectionsOf(const std::string &processId) {
    std::vector<fs::path> sections;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().rfind("dbgauge." + processId + "_", 0) == 0)
            sections.push_back(entry.path());
    }
    return sections;
}

TEST_F(ConnectionTestE2E, AChildThatEndsWithoutAVerdictNeverHandsBackTheLogon) {
    const std::string secret = "Sekr3t-" + std::to_string(getpid()) + "-early";
    const std::string logon = LogonStringOf("u", "host=h password=" + secret, secret);
    struct Case {
        std::string mode, text;
    };
    const std::vector<Case> cases = {
        // A child that cannot even be run (the loader's code for a missing library).
        {"early:127", "ended with exit code 127 before it received the logon, so the logon "
                      "was not tested. It could not be run: a library it needs may be missing."},
        // Exit code 0 counts only from a child that had the logon.
        {"early:0", "ended with exit code 0 before it received the logon"},
        {"early:1", "ended with exit code 1 before it received the logon"},
        // The logon was in the section, and was never taken out.
        {"mapped-exit", "ended with exit code 1 before it received the logon"},
        {"die-mapped", "was ended by signal 9 before it received the logon"},
        {"die-taken", "was ended by signal 9 before it gave a verdict"},
        {"unterminated", "left a reply without an end in its 4096 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        UseStandIn(c.mode);
        const std::string verdict = Test(logon);
        EXPECT_EQ(verdict.rfind("test rc=-1 text=[The connection test program (pingdb) ", 0), 0u)
            << verdict;
        EXPECT_NE(verdict.find(c.text), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find(secret), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find("srvname="), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find("RRRR"), std::string::npos) << verdict;
    }
    EXPECT_EQ(SharedMemoryHolding(secret), std::vector<std::string>{});
}

TEST_F(ConnectionTestE2E, AHostKilledDuringTheTestLeavesNoLogonInSharedMemory) {
    const std::string secret = "Sekr3t-" + std::to_string(getpid()) + "-killed";
    scenario_.SetEnv("STANDIN_RECORD", Record().string());
    scenario_.SetEnv("TEST_LOGON", LogonStringOf("u", "db", secret));
    // late: the host dies while the child has not yet opened the section; sleep: while
    // the child holds the logon.
    for (const std::string mode : {"late", "sleep"}) {
        SCOPED_TRACE(mode);
        fs::remove(Record());
        UseStandIn(mode);
        scenario_.SignalWhen([this] { return fs::exists(Record()) && fs::file_size(Record()) > 0; },
                             SIGKILL);
        auto run = scenario_.Run("dbgauge_probe", {"init", "test", "1024", "TEST_LOGON"});
        EXPECT_EQ(run.exitCode, 128 + SIGKILL) << run.out << run.err;
        std::istringstream record(ReadFile(Record()));
        long child = 0, host = 0;
        record >> child >> host;
        ASSERT_GT(child, 0);
        ASSERT_GT(host, 0);
        EXPECT_EQ(SharedMemoryHolding(secret), std::vector<std::string>{});
        const std::vector<fs::path> left = SectionsOf(std::to_string(host));
        if (mode == "sleep") {
            // Both sides had removed the name before the logon was written.
            EXPECT_EQ(left, std::vector<fs::path>{});
        }
        // An empty section whose child never came is all a dead host can leave.
        for (const fs::path &section : left) {
            EXPECT_EQ(ReadFile(section).find_first_not_of('\0'), std::string::npos) << section;
            fs::remove(section);
        }
        // The orphaned child is this test's to end; its new parent reaps it.
        kill(static_cast<pid_t>(child), SIGKILL);
    }
}

TEST_F(ConnectionTestE2E, AHundredTestsAtOnceKeepTheirOwnSections) {
    UseStandIn("echo-user");
    auto run = scenario_.Run("dbgauge_probe", {"init", "test-many", "100", "tss-terminate"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "many "),
              std::vector<std::string>{"many echoed=100 of 100"});
}

TEST_F(ConnectionTestE2E, TwoTestsAtOnceKeepTheirOwnSections) {
    UseStandIn("echo-user");
    scenario_.SetEnv("LOGON_A", LogonStringOf("alice", "db", "pa"));
    scenario_.SetEnv("LOGON_B", LogonStringOf("bob", "db", "pb"));
    for (int round = 0; round < 5; ++round) {
        auto run = scenario_.Run("dbgauge_probe",
                                 {"init", "test-pair", "LOGON_A", "LOGON_B", "tss-terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "pair "),
                  (std::vector<std::string>{"pair 1 rc=-1 text=[user=alice] guard=ok",
                                            "pair 2 rc=-1 text=[user=bob] guard=ok"}));
    }
}

// pingdb driven directly: the test makes the section, as TestMachine does.
class PingdbDirect : public ::testing::Test {
protected:
    void SetUp() override { scenario_.UseClient(e2e::Client::Installed); }
    // Runs pingdb on a new section holding request; returns its exit code and leaves the
    // section's bytes in section.
    int Run(const std::string &request, std::vector<char> &section,
            std::vector<std::string> arguments = {}) {
        std::string error;
        const std::string name = "pingdb-direct_" + std::to_string(getpid());
        auto memory = platform::SharedSection::Create(name, conntest::kSectionSize, error);
        EXPECT_TRUE(memory) << error;
        if (!memory)
            return -1;
        conntest::WriteRequest(memory->data(), request.c_str());
        const std::string pingdb = (scenario_.prefix() / "bin/pingdb").string();
        if (arguments.empty())
            arguments = {pingdb, name};
        platform::ChildProcess child;
        EXPECT_TRUE(child.Start(pingdb, arguments, error)) << error;
        int code = -1;
        EXPECT_EQ(child.Wait(std::chrono::seconds(60), code, error), platform::ChildWait::Exited);
        section.assign(memory->data(), memory->data() + memory->size());
        return code;
    }
    static bool ZeroFrom(const std::vector<char> &section, size_t from) {
        for (size_t i = from; i < section.size(); ++i) {
            if (section[i] != '\0')
                return false;
        }
        return true;
    }
    e2e::Scenario scenario_;
};

TEST_F(PingdbDirect, WipesTheLogonAndReportsInTheSection) {
    REQUIRE_SERVER();
    Role role("pingdb_direct", "pw-direct");
    const std::string server = pgoci_test::server()->connect;
    std::vector<char> section;
    EXPECT_EQ(Run(LogonStringOf(role.name, server, role.password), section), 0);
    // Past the state word, everything is zero: the request wiped, no reply.
    EXPECT_TRUE(ZeroFrom(section, conntest::kRequestOffset));

    EXPECT_EQ(Run(LogonStringOf(role.name, server, "wrong-password"), section), 1);
    const std::string text = conntest::ReadFailureText(section.data()).value_or("<no end>");
    EXPECT_NE(text.find("ORA-01017"), std::string::npos) << text;
    // Nothing of the request is left, in its region or behind the text.
    EXPECT_TRUE(std::all_of(section.begin() + conntest::kRequestOffset,
                            section.begin() + conntest::kReplyOffset,
                            [](char c) { return c == '\0'; }));
    EXPECT_TRUE(ZeroFrom(section, conntest::kReplyOffset + text.size()));

    EXPECT_EQ(Run("not a logon string", section), 1);
    EXPECT_NE(conntest::ReadFailureText(section.data()).value_or("").find("not well formed"),
              std::string::npos);
}

TEST_F(PingdbDirect, WithoutASectionThereIsNothingToReportInto) {
    std::vector<char> section;
    const std::string pingdb = (scenario_.prefix() / "bin/pingdb").string();
    EXPECT_EQ(Run("x", section, {pingdb}), 2);
    EXPECT_EQ(Run("x", section, {pingdb, "no-such-section_1"}), 2);
    EXPECT_EQ(Run("x", section, {pingdb, "a", "b"}), 2);
}

TEST(ReferenceHost, PingAndCheckWithAServer) {
    REQUIRE_SERVER();
    Role role("conntest_ping", "pw-ping");
    const std::string server = pgoci_test::server()->connect;
    e2e::Scenario scenario;
    scenario.UseClient(e2e::Client::Installed);
    // The password travels in the environment, never on a command line.
    scenario.SetEnv("DBGAUGE_PASSWORD", role.password);
    auto ok = scenario.Run("dbgauge", {"ping", "--server", server, "--user", role.name});
    EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
    EXPECT_EQ(ok.out, "ok\n");
    scenario.SetEnv("DBGAUGE_PASSWORD", "wrong");
    auto wrong = scenario.Run("dbgauge", {"ping", "--server", server, "--user", role.name});
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_EQ(wrong.out, "FAILED\n");
    EXPECT_EQ(wrong.err.rfind("ping: 28P01: password authentication failed", 0), 0u) << wrong.err;
    EXPECT_NE(wrong.err.find("(ORA-01017)"), std::string::npos) << wrong.err;

    scenario.SetEnv("DBGAUGE_PASSWORD", role.password);
    auto check = scenario.Run("dbgauge", {"check", "--server", server, "--user", role.name});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("OK: the monitor initialises and terminates.\n"
                             "Connection test:   ok\n"),
              std::string::npos)
        << check.out;
    auto plainCheck = scenario.Run("dbgauge", {"check"});
    EXPECT_EQ(plainCheck.exitCode, 0);
    EXPECT_EQ(plainCheck.out.find("Connection test"), std::string::npos) << plainCheck.out;
}

} // namespace

// PGCONNECT_TIMEOUT bounds the connect attempt of the reference host's ping (run in
// pingdb) against a listener that takes the connection and never answers: it ends after
// the user's 2 s, well before the client's own default of 10 s.
TEST(ReferenceHost, PingKeepsToPgconnectTimeout) {
    pgoci_test::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(silent.port()) + "/x";
    e2e::Scenario scenario;
    scenario.UseClient(e2e::Client::Installed);
    scenario.SetEnv("DBGAUGE_PASSWORD", "pw");
    // Set here, so that no value of the test's own environment hides them.
    pgoci_test::ScopedEnv own("PGOCI_CONNECT_TIMEOUT", nullptr);
    pgoci_test::ScopedEnv libpq("PGCONNECT_TIMEOUT", "2");
    auto ping = scenario.Run("dbgauge", {"ping", "--server", server, "--user", "nobody"});
    EXPECT_EQ(ping.exitCode, 3) << ping.out << ping.err;
    EXPECT_NE(ping.err.find("(ORA-12170)"), std::string::npos) << ping.err;
    EXPECT_GE(ping.elapsedMs, 1900);
    EXPECT_LT(ping.elapsedMs, 8000) << "PGCONNECT_TIMEOUT was not used";
}
