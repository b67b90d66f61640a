// The V$ views that the client answers itself where they are not installed, against the
// installed views: a database of the test's own holds the views script installed under
// another schema name, off the search path, so that one statement reads the same
// statistics through both (the server keeps its statistics snapshot for the transaction,
// so the two readings see the same counts).
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include "bridge.h"
#include "test_support.h"

using namespace pgoci_test;

namespace {

constexpr const char *kDatabase = "pgoci_answered";
constexpr const char *kReference = "dbgauge_reference";

// The views script with its schema renamed, so that its views are on no search path.
std::string referenceScript() {
    std::ifstream in(PGOCI_VIEWS_SQL);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    std::string out;
    const std::string schema = "dbgauge";
    for (size_t pos = 0;;) {
        size_t at = script.find(schema, pos);
        if (at == std::string::npos) {
            out += script.substr(pos);
            break;
        }
        const size_t end = at + schema.size();
        const bool word = (at == 0 || !std::isalnum(static_cast<unsigned char>(script[at - 1]))) &&
                          end < script.size() &&
                          (script[end] == '.' || script[end] == ';' || script[end] == ' ');
        out += script.substr(pos, at - pos) + (word ? kReference : schema);
        pos = end;
    }
    return out;
}

// Runs SQL (several statements) as the admin in a database; the error text, empty on
// success. The text of the last result's rows, one line each, goes to rows.
std::string adminRun(const Server &s, const std::string &database, const std::string &sql,
                     std::string *rows = nullptr) {
    const std::string conninfo = "host=" + s.host + " port=" + s.port + " dbname=" + database +
                                 " user=" + s.adminUser + " password=" + s.adminPassword;
    PGconn *conn = PQconnectdb(conninfo.c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PQclear(PQexec(conn, "SET client_min_messages = warning"));
        PGresult *result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        for (int row = 0; rows && row < PQntuples(result); ++row)
            *rows += std::string(PQgetvalue(result, row, 0)) + "\n";
        PQclear(result);
    }
    PQfinish(conn);
    return error;
}

class AnsweredViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const Server *s = server();
        if (!s) return;
        ASSERT_EQ(adminRun(*s, "postgres",
                           std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)"),
                  "");
        ASSERT_EQ(adminRun(*s, "postgres", std::string("CREATE DATABASE ") + kDatabase), "");
        ASSERT_EQ(adminRun(*s, kDatabase, referenceScript()), "");
    }
    void SetUp() override {
        s = server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        connect = s->host + ":" + s->port + "/" + kDatabase;
    }
    const Server *s = nullptr;
    std::string connect;
};

// The differences between a view as the client answers it and the installed one, in one
// statement: "same" when there are none. columns are compared; the rows are matched by key.
std::string differences(Logon &logon, const std::string &view, const std::string &key,
                        const std::string &columns, const std::string &where = "TRUE") {
    std::string left, right;
    std::istringstream keys(key);
    for (std::string column; std::getline(keys >> std::ws, column, ',');) {
        left += (left.empty() ? "a." : ", a.") + column;
        right += (right.empty() ? "b." : ", b.") + column;
    }
    const std::string statement =
        "SELECT coalesce(string_agg(coalesce(a::text, '-') || ' <> ' || coalesce(b::text, '-'), "
        "'; '), 'same') FROM (SELECT " + columns + " FROM " + view + " WHERE " + where +
        ") a FULL JOIN (SELECT " + columns + " FROM " + kReference + ".\"" + view +
        "\" WHERE " + where + ") b ON (" + left + ") = (" + right + ") WHERE a IS DISTINCT FROM b";
    std::string text;
    int16_t indicator = 0;
    const int rc = fetchText(logon, statement, &text, &indicator);
    if (rc != 0) return "rc " + std::to_string(rc) + ": " + logon.errorText(rc);
    return text;
}

} // namespace

TEST_F(AnsweredViews, GiveTheRowsOfTheInstalledViews) {
    Logon logon(s->monitorUser, s->monitorPassword, connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    // The lock counts (44, 45) are read live, not from the snapshot: other sessions' locks
    // come and go between the two readings, so only their rows are compared.
    struct Case {
        const char *view, *key, *columns, *where;
    } cases[] = {
        {"v$statname", "statistic_no", "statistic_no, name, class", "TRUE"},
        {"v$sysstat", "statistic_no", "statistic_no, name, class, value",
         "statistic_no NOT IN (44, 45)"},
        {"v$sysstat", "statistic_no", "statistic_no, name, class", "TRUE"},
        {"v$sesstat", "sid, statistic_no", "sid, statistic_no, value",
         "statistic_no NOT IN (44, 45)"},
        {"v$sesstat", "sid, statistic_no", "sid, statistic_no", "TRUE"},
        {"v$session", "sid", "*", "TRUE"},
        {"v$process", "pid", "*", "TRUE"},
        {"v$instance", "instance_number", "*", "TRUE"},
        {"dual", "dummy", "*", "TRUE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(differences(logon, c.view, c.key, c.columns, c.where), "same")
            << c.view << " " << c.columns << " where " << c.where;
    // The monitor's own spellings reach the same rows.
    int32_t count = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT COUNT(*) FROM V$SYSSTAT WHERE STATISTIC# >= 0 AND "
                              "NAME = NVL(NULL, 'user commits')", &count, nullptr), 0);
    EXPECT_EQ(count, 1);
}

// User commits count the commits of other sessions, here an administrator's that has the
// server publish them at once, and not the monitoring session's own (from 15 on, where the
// client can have its own published before it reads): its five statements leave the
// count where it was.
TEST_F(AnsweredViews, CountersMoveInStepWithTheInstalledViews) {
    Logon logon(s->monitorUser, s->monitorPassword, connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    const std::string both = std::string("SELECT a.value || ' ' || b.value FROM v$sysstat a, ") +
                             kReference + ".\"v$sysstat\" b WHERE a.statistic_no = 2 AND "
                             "b.statistic_no = 2";
    auto reading = [&] {
        std::string text;
        EXPECT_EQ(fetchText(logon, both, &text, nullptr), 0);
        std::istringstream in(text);
        long long answered = -1, installed = -2;
        in >> answered >> installed;
        EXPECT_EQ(answered, installed) << text;
        return answered;
    };
    std::string version;
    ASSERT_EQ(adminRun(*s, kDatabase, "SHOW server_version_num", &version), "");
    if (std::stoi(version) < 150000) GTEST_SKIP() << "the server publishes counts late";
    const long long first = reading();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(execute(logon, "SELECT 1"), 0);
    const long long own = reading();
    EXPECT_EQ(own, first);
    // Each administrator's connection ends at least two transactions (its setting, the flush).
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(adminRun(*s, kDatabase, "SELECT pg_catalog.pg_stat_force_next_flush()"), "");
    const long long others = reading();
    EXPECT_GE(others - own, 10);
}

TEST_F(AnsweredViews, AreKeptPreparedAndReportErrorsAtTheCallersOffset) {
    Logon logon(s->monitorUser, s->monitorPassword, connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    const std::string statement = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2";
    int32_t value = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(fetchInt(logon, statement, &value, nullptr), 0);
    int32_t kept = 0;
    EXPECT_EQ(fetchInt(logon,
                       "SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                       "'SELECT VALUE FROM (%pg_stat_wal%) AS V$SYSSTAT WHERE STATISTIC_no = 2'",
                       &kept, nullptr),
              0);
    EXPECT_EQ(kept, 1);

    const std::string wrong = "SELECT STATISTIC#, VALUE FROM V$SYSSTAT WHERE WHERE";
    OciDataArea cursor{};
    oopen(&cursor, &logon.lda, nullptr, -1, -1, nullptr, -1);
    EXPECT_EQ(oparse(&cursor, wrong.c_str(), -1, 0, 1), 900);
    EXPECT_EQ(cursor.parseErrorOffset, wrong.rfind("WHERE"));
    oclose(&cursor);
}

// As with the installed views, a statement reads only the sources of the statistics it
// asks for: the plan of the statement as the client sends it runs no other source.
TEST_F(AnsweredViews, AStatementReadsOnlyTheSourcesOfItsStatistics) {
    const char *sources[] = {"pg_stat_get_wal", "pg_lock_status", "pg_stat_get_activity",
                             "pg_stat_get_archiver", "pg_prepared_xact"};
    struct Case {
        const char *statement;
        std::vector<bool> read; // per source, in the order above
    } cases[] = {
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 26", {true, false, false, false, false}},
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 44", {false, true, false, false, false}},
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2", {false, false, false, false, false}},
        {"SELECT SUM(VALUE) FROM V$SYSSTAT", {true, true, true, true, true}},
        {"SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 2 AND SID = 1",
         {false, false, true, false, false}},
    };
    std::string version;
    ASSERT_EQ(adminRun(*s, kDatabase, "SHOW server_version_num", &version), "");
    for (const Case &c : cases) {
        const pgoci::BridgedStatement sent = pgoci::withAnsweredViews(
            pgoci::bridgeStatement(c.statement), ~pgoci::ViewSet{0},
            pgoci::viewDerivation(std::stoi(version)));
        std::string plan;
        ASSERT_EQ(adminRun(*s, kDatabase,
                           "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " + sent.text, &plan),
                  "");
        for (size_t i = 0; i < std::size(sources); ++i) {
            bool read = false;
            std::istringstream lines(plan);
            for (std::string line; std::getline(lines, line);)
                if (line.find(std::string("Function Scan on ") + sources[i]) != std::string::npos)
                    read = read || line.find("never executed") == std::string::npos;
            EXPECT_EQ(read, c.read[i]) << c.statement << ": " << sources[i] << "\n" << plan;
        }
    }
}

// Each view is answered only where nothing on the search path has its name: a table of
// the role's own schema is read instead.
TEST_F(AnsweredViews, ARelationOnTheSearchPathIsReadInstead) {
    ASSERT_EQ(adminRun(*s, kDatabase,
                       "DROP SCHEMA IF EXISTS " + s->monitorUser + " CASCADE; CREATE SCHEMA " +
                           s->monitorUser + " AUTHORIZATION " + s->monitorUser + "; CREATE TABLE " +
                           s->monitorUser + ".dual (dummy text); INSERT INTO " + s->monitorUser +
                           ".dual VALUES ('own'); GRANT SELECT ON " + s->monitorUser + ".dual TO " +
                           s->monitorUser),
              "");
    {
        Logon logon(s->monitorUser, s->monitorPassword, connect);
        ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
        std::string text;
        EXPECT_EQ(fetchText(logon, "SELECT DUMMY FROM DUAL", &text, nullptr), 0);
        EXPECT_EQ(text, "own");
        EXPECT_EQ(fetchText(logon, "SELECT STATUS FROM V$INSTANCE", &text, nullptr), 0);
        EXPECT_EQ(text, "OPEN");
    }
    ASSERT_EQ(adminRun(*s, kDatabase, "DROP SCHEMA " + s->monitorUser + " CASCADE"), "");
}

// An installation made by an older script (another layout mark on the schema) is not read:
// the client answers the views as on a database without them. One of the installation's
// functions is broken to tell which answered: the installed one fails, the client's reads.
// The installation of this script's layout is read, and its broken source fails only its
// own statistics.
TEST_F(AnsweredViews, AnInstallationOfAnotherLayoutIsAnsweredByTheClient) {
    const std::string database = "pgoci_old_layout";
    ASSERT_EQ(adminRun(*s, "postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)"),
              "");
    ASSERT_EQ(adminRun(*s, "postgres", "CREATE DATABASE " + database), "");
    std::ifstream in(PGOCI_VIEWS_SQL);
    std::stringstream script;
    script << in.rdbuf();
    ASSERT_EQ(adminRun(*s, database, script.str()), "");
    ASSERT_EQ(adminRun(*s, database,
                       "CREATE OR REPLACE FUNCTION dbgauge.writer_values() RETURNS bigint[] "
                       "LANGUAGE plpgsql STABLE AS $fn$ BEGIN RETURN (SELECT ARRAY[w.no_such] "
                       "FROM pg_catalog.pg_stat_bgwriter w); END $fn$"),
              "");
    const std::string writer = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 33";
    const std::string commits = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2";
    int32_t value = 0;
    for (const char *layout : {"dbgauge statistics views, layout 1", ""}) {
        SCOPED_TRACE(layout);
        ASSERT_EQ(adminRun(*s, database,
                           std::string("COMMENT ON SCHEMA dbgauge IS '") + layout + "'"),
                  "");
        Logon logon(s->monitorUser, s->monitorPassword, s->host + ":" + s->port + "/" + database);
        ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
        EXPECT_EQ(fetchInt(logon, writer, &value, nullptr), 0) << logon.errorText(904);
        EXPECT_EQ(fetchInt(logon, commits, &value, nullptr), 0);
    }
    ASSERT_EQ(adminRun(*s, database,
                       "COMMENT ON SCHEMA dbgauge IS '" + pgoci::installedViewsLayout() + "'"),
              "");
    Logon logon(s->monitorUser, s->monitorPassword, s->host + ":" + s->port + "/" + database);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    const int rc = fetchInt(logon, writer, &value, nullptr);
    EXPECT_EQ(rc, 904);
    EXPECT_NE(logon.errorText(rc).find("no_such"), std::string::npos) << logon.errorText(rc);
    EXPECT_EQ(fetchInt(logon, commits, &value, nullptr), 0);
    EXPECT_EQ(adminRun(*s, "postgres", "DROP DATABASE " + database + " WITH (FORCE)"), "");
}

// On a server newer than the versions the statements were tested on, the client has the
// server parse each source's statement at logon; a source whose statement names what the
// server lacks fails alone, each of its statistics with the server's text, and the others
// read. The statements of 19 (those of 18) meet this test's older server here
// (PGOCI_VIEWS_VERSION), as a real newer release that moved a column again would.
TEST_F(AnsweredViews, ASourceThatANewerServerDoesNotParseFailsAlone) {
    std::string version;
    ASSERT_EQ(adminRun(*s, kDatabase, "SHOW server_version_num", &version), "");
    if (std::stoi(version) >= 170000) GTEST_SKIP() << "the server has 18's sources";
    ScopedEnv views("PGOCI_VIEWS_VERSION", "190000");
    Logon logon(s->monitorUser, s->monitorPassword, connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    int32_t value = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2", &value, nullptr),
              0);
    EXPECT_EQ(fetchInt(logon, "SELECT COUNT(*) FROM V$SESSTAT", &value, nullptr), 0);
    struct Case {
        int statistic;
        const char *source, *missing;
    } cases[] = {{29, "wal_values()", "pg_stat_io"}, {33, "writer_values()", "pg_stat_checkpointer"}};
    for (const Case &c : cases) {
        const int rc = fetchInt(
            logon, "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = " + std::to_string(c.statistic),
            &value, nullptr);
        EXPECT_EQ(rc, 1722) << c.statistic;
        const std::string text = logon.errorText(rc);
        EXPECT_NE(text.find(std::string("dbgauge source ") + c.source + " cannot be read"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.missing), std::string::npos) << text;
    }
}
