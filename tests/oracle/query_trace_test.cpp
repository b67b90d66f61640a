// The trace of GetQueryValue encloses what the server says while the statement runs: the
// entry line comes before the statement's notices, the leave line after them.
#include "oracle/connection_cache.h"
#include "oracle/queries.h"
#include "support/trace.h"
#include "tests/oracle/client_environment.h"
#include "tests/pgoci/captured_stderr.h"
#include "tests/pgoci/scoped_env.h"

#include <gtest/gtest.h>

#include <string>

TEST(QueryTrace, TheServersNoticesComeInsideTheCall) {
    const auto *monitor = oracle_test::Monitor();
    if (monitor == nullptr) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    pgoci_test::ScopedEnv trace("TAV_PT_TRACE", "1");
    ReadTraceSwitch(); // the trace reads its switch once, at load
    ConnectionCache cache;
    std::string error;
    OracleConnection *connection = cache.GetOracleConnection(
        monitor->user.c_str(), monitor->password.c_str(), monitor->server.c_str(), error);
    ASSERT_NE(connection, nullptr) << error;
    std::string output;
    {
        pgoci_test::CapturedStandardError captured;
        char sampleError[kQueryErrorSize] = "";
        // Asking to cancel a process that is no server process: the server warns and
        // answers false.
        EXPECT_EQ(GetQueryValue(*connection, sampleError, "SELECT pg_cancel_backend(1)::int"), 0.0);
        EXPECT_STREQ(sampleError, "");
        output = captured.text();
    }
    ReadTraceSwitch();
    const size_t enter = output.find("->Enter(GetQueryValue");
    const size_t notice = output.find("is not a PostgreSQL");
    const size_t leave = output.find("count=0 query='SELECT pg_cancel_backend(1)::int'");
    ASSERT_NE(enter, std::string::npos) << output;
    ASSERT_NE(notice, std::string::npos) << output;
    ASSERT_NE(leave, std::string::npos) << output;
    EXPECT_LT(enter, notice) << output;
    EXPECT_LT(notice, leave) << output;
}
