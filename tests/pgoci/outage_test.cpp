// A server whose postmaster has stopped answering: a session whose connection broke tries
// to reconnect once per back-off and fails at once in between, instead of every
// statement waiting out a connect time-out of its own; it recovers once the server answers
// again. A server that is down (it refuses connections) and comes back is used at once.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace pgoci_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int postmasterPid(const Server &s) {
    std::ifstream in(s.dataDir + "/postmaster.pid");
    int pid = 0;
    in >> pid;
    return pid;
}

} // namespace

TEST(Outage, StatementsFailFastBetweenReconnectAttempts) {
    const Server *s = server();
    if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    // A short connect time-out keeps the test short; statements between attempts must not
    // wait for it at all.
    Logon logon("", "", monitorConninfo(*s) + " connect_timeout=2");
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    int backend = backendPid(logon);
    ASSERT_GT(backend, 0);
    int32_t value = 0;
    {
        StoppedProcess postmaster(postmasterPid(*s));
        if (!postmaster.stopped()) GTEST_SKIP() << "cannot stop the postmaster (not root?)";
        ASSERT_EQ(kill(backend, SIGTERM), 0);
        std::this_thread::sleep_for(200ms);
        int rc = fetchInt(logon, "SELECT 1", &value, nullptr);
        EXPECT_TRUE(rc == 3113 || rc == 3114) << rc << ": " << logon.errorText(rc);

        // One attempt (2 s) then the back-off: ten statements take about one attempt,
        // where an attempt per statement would take 20 s.
        auto start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            rc = fetchInt(logon, "SELECT 1", &value, nullptr);
            EXPECT_EQ(rc, 3114) << logon.errorText(rc);
        }
        EXPECT_LT(Clock::now() - start, 4s);
        EXPECT_EQ(logon.errorText(3114).rfind("ORA-03114: not connected to the database: ", 0), 0u)
            << logon.errorText(3114);
    }
    int rc = -1;
    for (int i = 0; i < 100 && rc != 0; ++i) {
        std::this_thread::sleep_for(200ms);
        rc = fetchInt(logon, "SELECT 5", &value, nullptr);
    }
    EXPECT_EQ(rc, 0) << logon.errorText(rc);
    EXPECT_EQ(value, 5);
}

// A server that is down for 9 s, long enough for the back-off after failed attempts to
// have grown to its maximum: statements fail at once while it is down, and the first
// statement after it answers again (here half a second after, as the next sampling cycle
// would be) is answered, instead of failing on until the back-off has passed.
TEST(Outage, AServerThatIsBackIsUsedByTheNextStatement) {
    const Server *s = server();
    if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    int32_t value = 0;
    ASSERT_EQ(fetchInt(logon, "SELECT 1", &value, nullptr), 0);
    std::atomic<bool> back{false};
    int restarted = -1;
    std::thread restart([&] {
        const std::string command =
            std::string(PGOCI_SCRIPTS_DIR) + "/pg_restart.sh '" + s->dir + "' 9";
        restarted = std::system(command.c_str());
        back = true;
    });
    int failures = 0;
    while (!back) {
        auto start = Clock::now();
        int rc = fetchInt(logon, "SELECT 1", &value, nullptr);
        if (rc != 0) {
            ++failures;
            EXPECT_TRUE(rc == 3113 || rc == 3114) << rc << ": " << logon.errorText(rc);
            // A refused connect attempt, or none at all: never a wait.
            EXPECT_LT(Clock::now() - start, 2s) << logon.errorText(rc);
        }
        std::this_thread::sleep_for(200ms);
    }
    restart.join();
    ASSERT_EQ(restarted, 0);
    EXPECT_GE(failures, 20) << "the server was not down";
    std::this_thread::sleep_for(500ms);
    const int rc = fetchInt(logon, "SELECT 5", &value, nullptr);
    EXPECT_EQ(rc, 0) << "not used at once after it came back: " << logon.errorText(rc);
    EXPECT_EQ(value, 5);
}
