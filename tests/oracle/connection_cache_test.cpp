// The connection cache against the real client and server: one session per distinct
// (user, password, server), and no password in the logon trace.
#include "oracle/connection_cache.h"
#include "support/trace.h"
#include "tests/oracle/client_environment.h"
#include "tests/pgoci/captured_stderr.h"
#include "tests/pgoci/scoped_env.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

using oracle_test::Monitor;

// Texts that joined as user/password@server read the same must still be two logons.
TEST(OracleCache, KeysOnTheThreeTextsNotOnTheirJoinedForm) {
    const auto *monitor = Monitor();
    if (monitor == nullptr) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    const std::string user = "cache_alice_" + std::to_string(getpid());
    const std::string tail = "x1";
    const std::string password = "Pw@" + tail;
    pgoci_test::adminExecute("DROP ROLE IF EXISTS " + user);
    pgoci_test::adminExecute("CREATE ROLE " + user + " LOGIN PASSWORD '" + password +
                             "' IN ROLE pg_monitor");
    {
        ConnectionCache cache;
        std::string error;
        OracleConnection *alice =
            cache.GetOracleConnection(user.c_str(), password.c_str(), monitor->server.c_str(), error);
        ASSERT_NE(alice, nullptr) << error;
        // "alice/Pw@x1@server" both ways: the second is another logon, which fails.
        const std::string server = tail + "@" + monitor->server;
        error.clear();
        EXPECT_EQ(cache.GetOracleConnection(user.c_str(), "Pw", server.c_str(), error), nullptr);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(cache.size(), 1u);
        error.clear();
        EXPECT_EQ(cache.GetOracleConnection(user.c_str(), password.c_str(),
                                            monitor->server.c_str(), error),
                  alice);
        EXPECT_TRUE(error.empty()) << error;
    }
    pgoci_test::adminExecute("DROP ROLE " + user);
}

TEST(OracleCache, TheLogonTraceNamesNoPasswordGivenInTheConnectString) {
    const char *secrets[] = {"TraceSecret1", "TraceSecret2", "TraceSecret3"};
    // Port 1 refuses at once; only the trace line matters.
    const std::string servers[] = {
        std::string("host=127.0.0.1 port=1 dbname=x password=") + secrets[0],
        std::string("postgresql://u:") + secrets[1] + "@127.0.0.1:1/x",
        std::string("postgresql://127.0.0.1:1/x?password=") + secrets[2],
    };
    for (const std::string &server : servers) {
        pgoci_test::ScopedEnv trace("TAV_PT_TRACE", "1");
        ReadTraceSwitch(); // the trace reads its switch once, at load
        ConnectionCache cache;
        std::string error;
        std::string output;
        {
            pgoci_test::CapturedStandardError captured;
            EXPECT_EQ(cache.GetOracleConnection("u", "FieldSecret", server.c_str(), error), nullptr);
            output = captured.text();
        }
        EXPECT_NE(output.find("OracleConnect"), std::string::npos) << output;
        EXPECT_NE(output.find("********"), std::string::npos) << output;
        for (const char *secret : secrets)
            EXPECT_EQ(output.find(secret), std::string::npos) << output;
        EXPECT_EQ(output.find("FieldSecret"), std::string::npos) << output;
        EXPECT_FALSE(error.empty());
    }
    ReadTraceSwitch();
}
