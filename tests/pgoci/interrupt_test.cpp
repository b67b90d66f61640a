// obreak from a second thread ends the call in flight on a session promptly, whether the
// server is busy, stopped or never answers, and the session works again afterwards.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace pgoci_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char *kCancelText = "ORA-01013: user requested cancel of current operation";

// Runs call on a thread of its own while this thread calls obreak on lda every 50 ms (a
// cancel that falls between two calls is lost, as the monitor expects); returns how long
// the call took.
template <typename Call> Clock::duration durationUnderObreak(OciDataArea *lda, Call call) {
    std::atomic<bool> done{false};
    Clock::duration took{};
    std::thread worker([&] {
        auto start = Clock::now();
        call();
        took = Clock::now() - start;
        done = true;
    });
    for (auto give_up = Clock::now() + 60s; !done && Clock::now() < give_up;) {
        obreak(lda);
        std::this_thread::sleep_for(50ms);
    }
    worker.join();
    return took;
}

class Interrupt : public ::testing::Test {
protected:
    void SetUp() override {
        s = server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    }
    const Server *s = nullptr;
};

} // namespace

TEST_F(Interrupt, ObreakEndsASleepingStatementAndTheServerStopsIt) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    const std::string marker = "obreak-sleep-" + std::to_string(backendPid(logon));
    int rc = -1;
    auto took = durationUnderObreak(&logon.lda, [&] {
        int32_t value;
        rc = fetchInt(logon, "SELECT 1 FROM pg_sleep(30) /* " + marker + " */", &value, nullptr);
    });
    EXPECT_EQ(rc, 1013);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(logon.errorText(1013), kCancelText);

    // The server was asked to cancel the statement: its backend does not sleep on.
    Logon admin(s->adminUser, s->adminPassword, s->connect);
    ASSERT_EQ(admin.rc, 0);
    int32_t sleeping = 1;
    for (int i = 0; i < 40 && sleeping != 0; ++i) {
        ASSERT_EQ(fetchInt(admin, "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                                  "AND pid <> pg_backend_pid() AND query LIKE '%" + marker + "%'",
                           &sleeping, nullptr), 0);
        if (sleeping) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(sleeping, 0);

    int32_t value = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT 42", &value, nullptr), 0) << logon.errorText(logon.lda.rc);
    EXPECT_EQ(value, 42);
}

TEST_F(Interrupt, ObreakEndsAStatementOnAStoppedServerProcess) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int pid = backendPid(logon);
    ASSERT_GT(pid, 0);
    {
        StoppedProcess stopped(pid);
        if (!stopped.stopped()) GTEST_SKIP() << "cannot stop the server process (not root?)";
        int rc = -1;
        auto took = durationUnderObreak(&logon.lda, [&] {
            int32_t value;
            rc = fetchInt(logon, "SELECT 1", &value, nullptr);
        });
        EXPECT_EQ(rc, 1013);
        EXPECT_LT(took, 1s);
        EXPECT_EQ(logon.errorText(1013), kCancelText);
    }
    // The abandoned connection was dropped; the next call has a new one.
    int32_t value = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT 7", &value, nullptr), 0) << logon.errorText(logon.lda.rc);
    EXPECT_EQ(value, 7);
    EXPECT_NE(backendPid(logon), pid);
}

TEST_F(Interrupt, ObreakEndsALogonToAHostThatNeverAnswers) {
    SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    const std::string connect =
        "host=127.0.0.1 port=" + std::to_string(silent.port()) + " dbname=x connect_timeout=30";
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE]{};
    int rc = -1;
    auto took = durationUnderObreak(&lda, [&] {
        rc = olog(&lda, hda, "u", -1, "pw", -1, connect.c_str(), -1, 0);
    });
    EXPECT_EQ(rc, 1013);
    EXPECT_LT(took, 1s);
    char text[256];
    oerhms(&lda, rc, text, sizeof text);
    EXPECT_STREQ(text, kCancelText);
    EXPECT_EQ(ologof(&lda), 0);
}

// obreak ends a whole batch: the statement in flight and every one after it fail with
// 1013 at once, and the session works again afterwards.
TEST_F(Interrupt, ObreakEndsABatch) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    const char *texts[] = {"SELECT 1", "SELECT 2 FROM pg_sleep(30)", "SELECT 3 FROM pg_sleep(30)",
                           "SELECT 4"};
    char values[4][16] = {};
    char errors[4][128] = {};
    OciBatchStatement batch[4];
    for (int i = 0; i < 4; ++i)
        batch[i] = OciBatchStatement{texts[i], values[i], 16, 0, 0, errors[i], 128, nullptr, nullptr};
    int rc = -1;
    auto took = durationUnderObreak(&logon.lda, [&] { rc = obatch(&logon.lda, batch, 4); });
    EXPECT_EQ(rc, 0);
    EXPECT_LT(took, 2s);
    // The first statement is normally answered before the first cancel arrives.
    EXPECT_TRUE(batch[0].rc == 0 ? std::string(values[0]) == "1" : batch[0].rc == 1013);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(batch[i].rc, 1013) << i;
        EXPECT_STREQ(errors[i], kCancelText) << i;
    }
    int32_t value = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT 42", &value, nullptr), 0) << logon.errorText(logon.lda.rc);
    EXPECT_EQ(value, 42);
}
