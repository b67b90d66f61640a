// The ten calls against the throwaway server, driven the way the monitor drives them.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace pgoci_test;

namespace {

// Each test needs the throwaway server; server() gives null when DBGAUGE_TEST_PG is unset, and the
// test is then skipped rather than failed.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        s = server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    }
    const Server *s = nullptr;
};

// An open cursor on a logon, closed on destruction.
struct Cursor {
    // Zero-initialized so the area holds no leftover state before oopen fills it; the cursor
    // borrows the logon's data area, so the Logon must outlive it.
    OciDataArea cda{};
    explicit Cursor(Logon &logon) { oopen(&cda, &logon.lda, nullptr, -1, -1, nullptr, -1); }
    ~Cursor() { oclose(&cda); }
    // The fourth argument 0 makes the parse immediate, so errors come back from oparse itself; the
    // tests that pass 1 instead see errors only at oexfet.
    int parseNow(const std::string &sql) { return oparse(&cda, sql.c_str(), -1, 0, 1); }
};

} // namespace

TEST_F(Client, LogonAndWrongPassword) {
    Logon good(s->monitorUser, s->monitorPassword, s->connect);
    EXPECT_EQ(good.rc, 0) << good.errorText(good.rc);
    std::string app;
    // The monitor's own connections are expected to carry "dbgauge" as application name and to
    // search the dbgauge schema right after the user schema.
    EXPECT_EQ(fetchText(good, "SELECT current_setting('application_name')", &app, nullptr), 0);
    EXPECT_EQ(app, "dbgauge");
    std::string path;
    EXPECT_EQ(fetchText(good, "SHOW search_path", &path, nullptr), 0);
    EXPECT_EQ(path, "\"$user\", dbgauge, public");

    const std::string wrong = "Wrong-Passw0rd";
    Logon bad(s->monitorUser, wrong, s->connect);
    // A rejected password is reported twice: as the Logon's result and in the logon data area's rc
    // field.
    EXPECT_EQ(bad.rc, 1017);
    EXPECT_EQ(bad.lda.rc, 1017);
    std::string text = bad.errorText(bad.lda.rc);
    // The message must start with the mapped code and text, then show the server's SQLSTATE and
    // message, without the LOCATION field and without echoing the password tried.
    EXPECT_EQ(text.rfind("ORA-01017: invalid username/password; logon denied: ", 0), 0u) << text;
    EXPECT_NE(text.find("denied: 28P01: "), std::string::npos) << text;
    EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("LOCATION"), std::string::npos) << text;
    EXPECT_EQ(text.find(wrong), std::string::npos) << text;

    // The libpq connection string form, with the password inside it.
    Logon viaConninfo("", "", monitorConninfo(*s));
    EXPECT_EQ(viaConninfo.rc, 0) << viaConninfo.errorText(viaConninfo.rc);
    Logon noDatabase(s->monitorUser, s->monitorPassword, s->host + ":" + s->port + "/nosuchdb");
    // An unknown database maps to 12514, and the text still carries the server's SQLSTATE 3D000.
    EXPECT_EQ(noDatabase.rc, 12514);
    EXPECT_NE(noDatabase.errorText(12514).find(": 3D000: "), std::string::npos)
        << noDatabase.errorText(12514);
}

TEST_F(Client, TheSixViewsParseForTheMonitorRole) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    Cursor c(logon);
    for (const char *view : {"V$SYSSTAT", "V$SESSTAT", "V$STATNAME", "V$INSTANCE", "V$SESSION",
                             "V$PROCESS", "DUAL"})
        EXPECT_EQ(c.parseNow(std::string("SELECT * FROM ") + view), 0)
            << view << ": " << logon.errorText(c.cda.rc);
    // The server folds the unquoted name, so the message names "v$nosuch" in lower case.
    EXPECT_EQ(c.parseNow("SELECT * FROM V$NOSUCH"), 942);
    EXPECT_EQ(c.cda.rc, 942);
    std::string text = logon.errorText(942);
    EXPECT_EQ(text.rfind("ORA-00942: table or view does not exist: 42P01: ", 0), 0u) << text;
    EXPECT_NE(text.find("v$nosuch"), std::string::npos) << text;
}

TEST_F(Client, ARoleWithoutAccessToOneViewFailsItsParse) {
    const std::string role = "pgoci_limited", password = "limited-pw-1";
    // Dropping first lets a rerun start clean when an earlier run stopped at an ASSERT before the
    // final DROP ROLE.
    adminExecute("DROP ROLE IF EXISTS " + role);
    adminExecute("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    // Five of the views are granted and V$PROCESS is not, so only that parse must fail, with 1031.
    adminExecute("GRANT SELECT ON dbgauge.\"v$sysstat\", dbgauge.\"v$sesstat\", "
                 "dbgauge.\"v$statname\", dbgauge.\"v$instance\", dbgauge.\"v$session\" TO " +
                 role);
    {
        Logon logon(role, password, s->connect);
        ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
        Cursor c(logon);
        EXPECT_EQ(c.parseNow("SELECT * FROM V$SESSION"), 0) << logon.errorText(c.cda.rc);
        EXPECT_EQ(c.parseNow("SELECT * FROM V$PROCESS"), 1031);
        EXPECT_EQ(logon.errorText(1031).rfind("ORA-01031: insufficient privileges: ", 0), 0u);
    }
    // DROP OWNED BY removes the role's grants, without which DROP ROLE fails while privileges
    // remain.
    adminExecute("DROP OWNED BY " + role);
    adminExecute("DROP ROLE " + role);
}

TEST_F(Client, SingleValuesIndicatorsAndFetchOutcomes) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int32_t count = -1;
    // Pre-set to 7 so the check below proves the fetch wrote 0 for a non-null value.
    int16_t indicator = 7;
    EXPECT_EQ(fetchInt(logon, "SELECT COUNT(*) FROM V$STATNAME", &count, &indicator), 0);
    EXPECT_GE(count, 40);
    EXPECT_EQ(indicator, 0);

    std::string text;
    EXPECT_EQ(fetchText(logon, "SELECT 12.5 FROM DUAL", &text, &indicator), 0);
    EXPECT_EQ(text, "12.5");
    EXPECT_EQ(fetchText(logon, "SELECT NVL(NULL, 7) FROM DUAL", &text, &indicator), 0);
    EXPECT_EQ(text, "7");
    EXPECT_EQ(fetchText(logon, "SELECT NULL::numeric FROM DUAL", &text, &indicator), 0);
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(text, "unchanged"); // a NULL leaves the buffer alone
    // Without an indicator to receive it, a NULL cannot be reported and the fetch fails with 1405.
    EXPECT_EQ(fetchText(logon, "SELECT NULL::numeric", &text, nullptr), 1405);

    // Server failures map to distinct codes: no row 1403, division by zero 1476, 3000000000 beyond
    // the 32-bit maximum of 2147483647 gives 1455, and a non-numeric string 1722.
    EXPECT_EQ(fetchInt(logon, "SELECT 1 FROM V$STATNAME WHERE STATISTIC# < 0", &count, &indicator),
              1403);
    EXPECT_EQ(fetchInt(logon, "SELECT 1 / 0", &count, &indicator), 1476);
    EXPECT_EQ(fetchInt(logon, "SELECT 3000000000", &count, &indicator), 1455);
    EXPECT_EQ(fetchInt(logon, "SELECT 'abc'", &count, &indicator), 1722);

    // Exact fetch of one row over two rows: 1422; without the flag the first row.
    Cursor c(logon);
    int32_t value = 0;
    // Statistics 0 and 1 both satisfy the filter, so the query yields two rows against the one
    // requested below.
    oparse(&c.cda, "SELECT STATISTIC# FROM V$STATNAME WHERE STATISTIC# < 2", -1, 1, 1);
    odefin(&c.cda, 1, &value, 4, 3, 0, &indicator, nullptr, -1, -1, nullptr, nullptr);
    // The last argument asks for an exact fetch: two rows for one requested gives 1422; the retry
    // without it returns row 0 and counts one row.
    EXPECT_EQ(oexfet(&c.cda, 1, 0, 1), 1422);
    EXPECT_EQ(c.cda.rc, 1422);
    EXPECT_EQ(oexfet(&c.cda, 1, 0, 0), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(c.cda.rowsProcessed, 1u);
    EXPECT_EQ(logon.errorText(1422), "ORA-01422: exact fetch returns more than requested "
                                     "number of rows");
}

TEST_F(Client, DescribeReportsTypeCodesAndTheEndOfTheSelectList) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    Cursor c(logon);
    ASSERT_EQ(c.parseNow("SELECT 1::int, 2::bigint, 1.5::numeric(5,2), 2.5::float8, 'a'::text, "
                         "'b'::varchar(9), 'c'::char(3), now()::date, now()::timestamp, "
                         "'\\x00'::bytea, true FROM DUAL"),
              0);
    // One code per select-list column in order: the four numeric types share 2, text and varchar
    // share 1, and the remaining five types each get their own.
    const int16_t expected[] = {2, 2, 2, 2, 1, 1, 96, 12, 180, 23, 252};
    for (int i = 0; i < 11; ++i) {
        int16_t type = 0;
        EXPECT_EQ(odescr(&c.cda, i + 1, nullptr, &type, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
                  0);
        EXPECT_EQ(type, expected[i]) << "column " << i + 1;
    }
    char name[8];
    // In and out: the buffer size goes in and the name's length comes back, here 7 for "numeric",
    // which fits the 8 bytes.
    int32_t nameLength = sizeof name;
    int32_t size = 0;
    int16_t precision = 0, scale = 0;
    odescr(&c.cda, 3, &size, nullptr, name, &nameLength, nullptr, &precision, &scale, nullptr);
    EXPECT_EQ(std::string(name, static_cast<size_t>(nameLength)), "numeric");
    EXPECT_EQ(precision, 5);
    EXPECT_EQ(scale, 2);
    // The list has eleven columns, so position 12 is past its end and gives 1007, which is also
    // stored in the cursor's rc.
    EXPECT_EQ(odescr(&c.cda, 12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
              1007);
    EXPECT_EQ(c.cda.rc, 1007);
    // One-column check as the custom query test does it.
    ASSERT_EQ(c.parseNow("SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2"), 0);
    // Position 2 of a one-column list gives 1007, which is how a query is found to have exactly
    // one column.
    EXPECT_EQ(odescr(&c.cda, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
              1007);
}

TEST_F(Client, ParseErrorOffsetAndFunctionCodes) {
    adminExecute("CREATE TABLE IF NOT EXISTS public.pgoci_rows (a int)");
    adminExecute("TRUNCATE public.pgoci_rows");
    adminExecute("INSERT INTO public.pgoci_rows VALUES (1)");
    Logon logon(s->adminUser, s->adminPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    Cursor c(logon);
    const std::string bad = "SELECT NAME FROM V$STATNAME WHERE STATISTIC# = = 1";
    EXPECT_EQ(c.parseNow(bad), 900);
    // The server points at the second equals sign, which is where "= 1" starts, and the offset is
    // copied into the data area.
    EXPECT_EQ(c.cda.parseErrorOffset, bad.rfind("= 1"));
    // The statement's function code is set even when its parse fails, here 4 as for any SELECT.
    EXPECT_EQ(c.cda.functionCode, 4);
    EXPECT_NE(logon.errorText(900).find("syntax error"), std::string::npos);

    // Each kind of statement sets its own function code after a successful parse.
    struct Case {
        const char *sql;
        int code;
    } cases[] = {{"DELETE FROM pgoci_rows", 9},
                 {"UPDATE pgoci_rows SET a = 2", 5},
                 {"INSERT INTO pgoci_rows VALUES (3)", 3},
                 {"SELECT a FROM pgoci_rows", 4}};
    for (const auto &k : cases) {
        EXPECT_EQ(c.parseNow(k.sql), 0) << k.sql << ": " << logon.errorText(c.cda.rc);
        EXPECT_EQ(c.cda.functionCode, k.code) << k.sql;
    }
    // Nothing was executed by the immediate parses.
    std::string rows;
    // The table held only the row 1 before the loop, so "1" shows that parsing DELETE, UPDATE and
    // INSERT ran none of them.
    EXPECT_EQ(fetchText(logon, "SELECT string_agg(a::text, ',') FROM pgoci_rows", &rows, nullptr), 0);
    EXPECT_EQ(rows, "1");
    // A deferred parse reports at the execution.
    EXPECT_EQ(oparse(&c.cda, "SELEC 1", -1, 1, 1), 0);
    EXPECT_EQ(oexfet(&c.cda, 1, 0, 0), 900);
    // A deferred parse error surfaces at execution, where the offset is 0 because the error sits
    // at the statement's start.
    EXPECT_EQ(c.cda.parseErrorOffset, 0);
    EXPECT_EQ(oparse(&c.cda, "UPDATE pgoci_rows SET a = a + 1", -1, 1, 1), 0);
    // Zero rows requested for a non-query; the update touches the one row left in the table, so
    // rowsProcessed is 1.
    EXPECT_EQ(oexfet(&c.cda, 0, 0, 0), 0);
    EXPECT_EQ(c.cda.rowsProcessed, 1u);
}

// An immediate parse of a query is one transaction on the server (the monitor checks its
// views with six at every logon, and each transaction counts in the statistics it reports):
// the session's virtual transaction number moves by one for the parse and one for each
// reading. Its columns are still described on demand.
TEST_F(Client, AnImmediateParseOfAQueryIsOneTransaction) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    const std::string local =
        "SELECT split_part(virtualtransaction, '/', 2)::int FROM pg_locks "
        "WHERE locktype = 'virtualxid' AND pid = pg_backend_pid()";
    int32_t before = 0, after = 0;
    ASSERT_EQ(fetchInt(logon, local, &before, nullptr), 0);
    Cursor c(logon);
    ASSERT_EQ(c.parseNow("SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2"), 0);
    ASSERT_EQ(fetchInt(logon, local, &after, nullptr), 0);
    // If before was read in transaction N, the parse uses N+1 and the reading of after N+2, giving
    // 2.
    EXPECT_EQ(after - before, 2);
    int16_t type = 0;
    EXPECT_EQ(odescr(&c.cda, 1, nullptr, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
              0);
    // The column can still be described after the parse's transaction has ended.
    EXPECT_EQ(type, 2); // NUMBER
}

TEST_F(Client, ArrayFetchOfAllStatisticNamesInNumberOrder) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int32_t n = 0, w = 0;
    ASSERT_EQ(fetchInt(logon, "SELECT COUNT(*) FROM V$STATNAME", &n, nullptr), 0);
    // The slot width is the longest name plus one byte for the terminator, and 1 when a name is
    // NULL.
    ASSERT_EQ(fetchInt(logon, "SELECT MAX(NVL(LENGTH(NAME) + 1, 1)) FROM V$STATNAME", &w, nullptr), 0);
    ASSERT_GE(n, 40);
    // Buffers are pre-filled with values a fetch never yields ('x', 5, 0, -1), so any slot left
    // unwritten fails the checks below.
    std::vector<char> names(static_cast<size_t>(n) * w, 'x');
    std::vector<int16_t> indicators(n, 5);
    std::vector<uint16_t> lengths(n, 0);
    std::vector<int32_t> numbers(n, -1);
    {
        Cursor c(logon);
        oparse(&c.cda, "SELECT NAME, STATISTIC# FROM V$STATNAME", -1, 1, 1);
        // Column 1 goes into w-byte slots with one indicator and one returned length per row;
        // column 2 into 4-byte integers without indicators.
        odefin(&c.cda, 1, names.data(), w, 5, 0, indicators.data(), nullptr, -1, -1,
               lengths.data(), nullptr);
        odefin(&c.cda, 2, numbers.data(), 4, 3, 0, nullptr, nullptr, -1, -1, nullptr, nullptr);
        // A single call fetches all n rows at once into the arrays.
        EXPECT_EQ(oexfet(&c.cda, static_cast<unsigned>(n), 0, 0), 0);
        EXPECT_EQ(c.cda.rowsProcessed, static_cast<uint32_t>(n));
    }
    for (int i = 0; i < n; ++i) {
        // Statistic numbers run from 0 to n-1 with no gaps and arrive in that order.
        EXPECT_EQ(numbers[i], i);
        EXPECT_EQ(indicators[i], 0);
        // The returned length excludes the terminator, so it matches strlen of each slot.
        EXPECT_EQ(lengths[i], std::strlen(&names[static_cast<size_t>(i) * w]));
    }
    EXPECT_STREQ(&names[0], "logons cumulative");
    EXPECT_STREQ(&names[2 * static_cast<size_t>(w)], "user commits");
    // Each name is matched by its own statistic number.
    std::string name;
    EXPECT_EQ(fetchText(logon, "SELECT NAME FROM V$SYSSTAT WHERE STATISTIC# = 26", &name, nullptr), 0);
    // The name fetched one row at a time from V$SYSSTAT must equal slot 26 of the array read from
    // V$STATNAME.
    EXPECT_STREQ(&names[26 * static_cast<size_t>(w)], name.c_str());
    EXPECT_EQ(name, "redo size");
}

TEST_F(Client, SessionsProcessesAndPerSessionValues) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int32_t sid = 0, count = 0;
    ASSERT_EQ(fetchInt(logon, "SELECT pg_backend_pid()", &sid, nullptr), 0);
    // The same filter the monitor uses to pair sessions with processes; the own backend must pass
    // it exactly once, with SID equal to the backend pid.
    const std::string filter = "FROM V$SESSION WHERE (paddr in (select addr from v$process))";
    EXPECT_EQ(fetchInt(logon, "SELECT COUNT(*) " + filter + " AND SID = " + std::to_string(sid),
                       &count, nullptr),
              0);
    EXPECT_EQ(count, 1);
    std::string program;
    EXPECT_EQ(fetchText(logon, "SELECT NVL(USERNAME, '[SYS]') || '/' || NVL(PROGRAM, '[NULL]') " +
                                   filter + " AND SID = " + std::to_string(sid),
                        &program, nullptr),
              0);
    // PROGRAM shows the application name set at logon, and USERNAME the role logged on.
    EXPECT_EQ(program, s->monitorUser + "/dbgauge");
    int32_t value = -1;
    EXPECT_EQ(fetchInt(logon, "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 1 AND SID = " +
                                  std::to_string(sid), &value, nullptr), 0);
    EXPECT_EQ(value, 1); // logons current, for this session
    EXPECT_EQ(fetchInt(logon, "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 3 AND SID = " +
                                  std::to_string(sid), &value, nullptr), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fetchInt(logon, "SELECT COUNT(*) FROM V$SESSTAT WHERE SID = " + std::to_string(sid),
                       &count, nullptr), 0);
    int32_t statistics = 0;
    fetchInt(logon, "SELECT COUNT(*) FROM V$STATNAME", &statistics, nullptr);
    // V$SESSTAT has one row per statistic for each session, so its count for one SID equals the
    // number of statistic names.
    EXPECT_EQ(count, statistics);
    std::string instance;
    EXPECT_EQ(fetchText(logon, "SELECT INSTANCE_NUMBER || '/' || NVL(INSTANCE_NAME, '[NULL]') "
                               "FROM V$INSTANCE", &instance, nullptr), 0);
    // A single instance numbered 1, named after the database logged on to.
    EXPECT_EQ(instance, "1/" + s->database);
}

// Each source of the system statistics is read by one function: a statement reads only
// the sources of the statistics it asks for, and each of them once, however many of its
// statistics it asks for. The session's own call counts are compared before and after the
// statement inside one transaction (they are not reported to the server in between), so
// that other sessions' reads do not count.
TEST_F(Client, EachStatisticSourceIsReadOncePerStatementAndOnlyWhenAsked) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    const char *sources[] = {"archiver_values", "database_values", "lock_counts",
                             "prepared_count",  "session_counts",  "table_values",
                             "wal_values",      "writer_values"};
    // The readings below never query V$SYSSTAT, so they add no calls to the sources themselves.
    auto calls = [&] {
        std::vector<int> counts;
        for (const char *source : sources) {
            int32_t count = -1;
            EXPECT_EQ(fetchInt(logon,
                               std::string("SELECT coalesce(pg_stat_get_xact_function_calls("
                                           "'dbgauge.") + source + "'::regproc), 0)",
                               &count, nullptr),
                      0);
            counts.push_back(count);
        }
        return counts;
    };
    struct Case {
        const char *statement;
        std::vector<int> reads; // per source, in the order above
    } cases[] = {
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2", {0, 1, 0, 0, 0, 0, 0, 0}},
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 46", {0, 0, 0, 0, 1, 0, 0, 0}},
        {"SELECT SUM(VALUE) FROM V$SYSSTAT WHERE STATISTIC# IN (2, 3, 26, 27)",
         {0, 1, 0, 0, 0, 0, 1, 0}},
        {"SELECT SUM(VALUE) FROM V$SYSSTAT", {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    std::string text;
    for (const Case &k : cases) {
        // Inside one transaction the per-transaction call counts accumulate, and ROLLBACK ends it
        // before the next case starts from zero.
        ASSERT_EQ(execute(logon, "BEGIN"), 0);
        const std::vector<int> before = calls();
        EXPECT_EQ(fetchText(logon, k.statement, &text, nullptr), 0) << k.statement;
        const std::vector<int> after = calls();
        execute(logon, "ROLLBACK");
        for (size_t i = 0; i < k.reads.size(); ++i)
            EXPECT_EQ(after[i] - before[i], k.reads[i]) << k.statement << ": " << sources[i];
    }
}

TEST_F(Client, BridgeLeavesLiteralsAlone) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    std::string text;
    // The V$ name and the hash-marked names appear inside a string literal, a quoted identifier
    // and a comment; the result shows none of those were rewritten.
    EXPECT_EQ(fetchText(logon, "SELECT 'STATISTIC# = ' || STATISTIC# || \" SERIAL#\" "
                               "FROM (SELECT STATISTIC#, 'x#' AS \" SERIAL#\" FROM V$STATNAME) v "
                               "WHERE STATISTIC# = 5 /* NVL(STATISTIC#) */",
                        &text, nullptr),
              0) << logon.errorText(900);
    EXPECT_EQ(text, "STATISTIC# = 5x#");
}

TEST_F(Client, UserCommitsGrowByTheCommitsMade) {
    Logon monitor(s->monitorUser, s->monitorPassword, s->connect);
    Logon worker(s->adminUser, s->adminPassword, s->connect);
    ASSERT_EQ(monitor.rc, 0);
    ASSERT_EQ(worker.rc, 0);
    const std::string query = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2";
    std::string name;
    ASSERT_EQ(fetchText(monitor, "SELECT NAME FROM V$STATNAME WHERE STATISTIC# = 2", &name, nullptr), 0);
    ASSERT_EQ(name, "user commits");
    int32_t before = 0;
    ASSERT_EQ(fetchInt(monitor, query, &before, nullptr), 0);
    constexpr int kCommits = 25;
    int32_t ignored;
    // Each autocommitted statement of the worker counts as one user commit, 25 in all.
    for (int i = 0; i < kCommits; ++i) ASSERT_EQ(fetchInt(worker, "SELECT 1", &ignored, nullptr), 0);
    // A backend sends its counts at most once a second while busy; ask for the next
    // report to be sent at once, then wait for it to arrive.
    fetchText(worker, "SELECT pg_stat_force_next_flush()", &name, nullptr);
    int32_t after = before;
    // Polls up to 150 times at 100 ms, so at most about 15 s, stopping once the value has grown by
    // 25.
    for (int i = 0; i < 150 && after < before + kCommits; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(fetchInt(monitor, query, &after, nullptr), 0);
    }
    // At least, not exactly: other sessions, the monitor's own readings included, commit too.
    EXPECT_GE(after - before, kCommits);
}

TEST_F(Client, AStatementThatOutlivesTheTimeOutIsCancelled) {
    // The variable is read when the Logon is made, so it is set just before and removed right
    // after, keeping it from later logons.
    setenv("PGOCI_STATEMENT_TIMEOUT", "0.5", 1);
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    unsetenv("PGOCI_STATEMENT_TIMEOUT");
    ASSERT_EQ(logon.rc, 0);
    int32_t value = 0;
    // With a half-second timeout the 30 s sleep is cancelled by the server, mapped to 1013 with
    // SQLSTATE 57014.
    EXPECT_EQ(fetchInt(logon, "SELECT 1 FROM pg_sleep(30)", &value, nullptr), 1013);
    EXPECT_EQ(logon.errorText(1013).rfind("ORA-01013: user requested cancel of current "
                                          "operation: 57014: canceling statement due to "
                                          "statement "
                                          "timeout", 0), 0u)
        << logon.errorText(1013);
    // The session goes on working.
    EXPECT_EQ(fetchInt(logon, "SELECT 42", &value, nullptr), 0);
    EXPECT_EQ(value, 42);
}

TEST_F(Client, CursorsOfALoggedOffSessionAreRefusedSafely) {
    // Held by pointer so the cursor area below can be used after the logon data area has been
    // logged off.
    auto logon = std::make_unique<Logon>(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon->rc, 0);
    OciDataArea cda{};
    ASSERT_EQ(oopen(&cda, &logon->lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&cda, "SELECT 1", -1, 1, 1), 0);
    EXPECT_EQ(ologof(&logon->lda), 0);
    // A second logoff of the same data area gives 1012 instead of repeating the logoff.
    EXPECT_EQ(ologof(&logon->lda), 1012);
    // The cursor still points at the logged-off data area; both the execution and the close are
    // refused with 1001.
    EXPECT_EQ(oexfet(&cda, 1, 0, 0), 1001);
    EXPECT_EQ(oclose(&cda), 1001);
}

TEST_F(Client, ObreakWithoutACallInFlightChangesNothing) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int pid = backendPid(logon);
    EXPECT_EQ(obreak(&logon.lda), 0);
    // An unchanged backend pid shows the break did not drop and reopen the connection.
    EXPECT_EQ(backendPid(logon), pid) << "the connection was kept";

    Cursor cursor(logon);
    OciDataArea never{};
    OciDataArea garbage;
    std::memset(&garbage, 0x5A, sizeof garbage);
    // A zeroed area, one filled with 0x5A bytes and a real cursor area are all refused as logon
    // data areas with 1012, and their rc field is left as it was.
    for (OciDataArea *area : {&never, &garbage, &cursor.cda}) {
        uint16_t rcBefore = area->rc;
        EXPECT_EQ(obreak(area), 1012);
        EXPECT_EQ(area->rc, rcBefore) << "obreak never writes to the area";
    }
    EXPECT_EQ(obreak(nullptr), 1009);
    ASSERT_EQ(ologof(&logon.lda), 0);
    EXPECT_EQ(obreak(&logon.lda), 1012);
}

TEST_F(Client, AStatementOnAStoppedServerProcessFailsWithinTheTimeOutAndGrace) {
    // Unlike setenv and unsetenv above, the setting here stays in place until the end of the test.
    ScopedEnv timeout("PGOCI_STATEMENT_TIMEOUT", "1");
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int pid = backendPid(logon);
    int32_t value = 0;
    {
        // The backend stays stopped only for this block; when it cannot be stopped the test is
        // skipped, not failed.
        StoppedProcess stopped(pid);
        if (!stopped.stopped()) GTEST_SKIP() << "cannot stop the server process (not root?)";
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetchInt(logon, "SELECT 1", &value, nullptr), 1013);
        auto took = std::chrono::steady_clock::now() - start;
        // 1 s time-out, 2 s until the cancel request, 2 s for its answer.
        EXPECT_LT(took, std::chrono::seconds(7));
        EXPECT_NE(logon.errorText(1013).find("the connection was dropped"), std::string::npos)
            << logon.errorText(1013);
    }
    // Once the process is let go, the same Logon must answer statements again.
    EXPECT_EQ(fetchInt(logon, "SELECT 3", &value, nullptr), 0);
    EXPECT_EQ(value, 3);
}

TEST_F(Client, SessionTimeOutsApplyUnlessTheRoleHasItsOwn) {
    // The process id in the name keeps concurrent runs from sharing the role.
    const std::string role = "pgoci_timeouts_" + std::to_string(getpid());
    const std::string password = "Timeouts-" + std::to_string(getpid());
    adminExecute("DROP ROLE IF EXISTS " + role);
    adminExecute("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    adminExecute("ALTER ROLE " + role + " SET lock_timeout = '7s'");
    adminExecute("ALTER ROLE " + role + " SET statement_timeout = '45s'");
    struct Case {
        std::string user, password, statementTimeout, lockTimeout;
    } cases[] = {
        {s->monitorUser, s->monitorPassword, "10s", "2s"},
        {role, password, "45s", "7s"},
    };
    for (const Case &c : cases) {
        Logon logon(c.user, c.password, s->connect);
        ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
        std::string setting;
        EXPECT_EQ(fetchText(logon, "SHOW statement_timeout", &setting, nullptr), 0);
        EXPECT_EQ(setting, c.statementTimeout) << c.user;
        EXPECT_EQ(fetchText(logon, "SHOW lock_timeout", &setting, nullptr), 0);
        EXPECT_EQ(setting, c.lockTimeout) << c.user;
    }
    adminExecute("DROP ROLE " + role);
}

TEST_F(Client, AStatementWaitingForALockFailsAfterTheLockTimeOut) {
    const std::string table = "public.pgoci_lock_probe_" + std::to_string(getpid());
    adminExecute("DROP TABLE IF EXISTS " + table);
    adminExecute("CREATE TABLE " + table + " (x int)");
    // Granting SELECT makes the wait on the lock, not missing privileges, the reason the count
    // fails.
    adminExecute("GRANT SELECT ON " + table + " TO " + s->monitorUser);
    {
        Logon holder(s->adminUser, s->adminPassword, s->connect);
        ASSERT_EQ(holder.rc, 0);
        ASSERT_EQ(execute(holder, "BEGIN"), 0);
        ASSERT_EQ(execute(holder, "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"), 0);
        Logon monitor(s->monitorUser, s->monitorPassword, s->connect);
        ASSERT_EQ(monitor.rc, 0);
        auto start = std::chrono::steady_clock::now();
        int32_t count = 0;
        // The holder's ACCESS EXCLUSIVE lock blocks even a read; the count must give up with 54
        // after the lock timeout, well under 5 s.
        EXPECT_EQ(fetchInt(monitor, "SELECT count(*) FROM " + table, &count, nullptr), 54);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(monitor.errorText(54).find("lock timeout"), std::string::npos)
            << monitor.errorText(54);
        // Ending the holder's transaction releases the lock, which DROP TABLE would otherwise wait
        // for.
        execute(holder, "ROLLBACK");
    }
    adminExecute("DROP TABLE " + table);
}
