// Parts of the client that need no server: the bridge, statement classification, the
// error table and texts, the data-area checks and the connect time-out.
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

#include "bridge.h"
#include "client_views.h"
#include "connect_options.h"
#include "errors.h"
#include "function_code.h"
#include "oci7.h"
#include "scoped_env.h"
#include "test_support.h"

using namespace pgoci;

// bridgeStatement rewrites an identifier's trailing # to _no and an NVL call to COALESCE, matched
// in any case and with space before the parenthesis, but only in code. Single-quoted literals with
// doubled quotes, double-quoted identifiers, line comments, nested block comments and
// dollar-quoted bodies are left alone. So are a schema-qualified nvl, names that merely start with
// nvl, and a free-standing # operator. In E'\' NVL(x#' the backslash escapes the first closing
// quote, so the literal runs to the quote after x#, and only the later x# becomes x_no.
TEST(OfflineBridge, RewritesOnlyCodeTokens) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 3",
         "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC_no = 3"},
        {"SELECT SID, SERIAL# FROM V$SESSION", "SELECT SID, SERIAL_no FROM V$SESSION"},
        {"SELECT 'STATISTIC#' FROM DUAL", "SELECT 'STATISTIC#' FROM DUAL"},
        {"SELECT 'it''s # here', \"A#B\" FROM t", "SELECT 'it''s # here', \"A#B\" FROM t"},
        {"SELECT E'\\' NVL(x#', x# FROM t", "SELECT E'\\' NVL(x#', x_no FROM t"},
        {"SELECT 1 -- STATISTIC# NVL(a)\n, nvl (a, 0)", "SELECT 1 -- STATISTIC# NVL(a)\n, COALESCE (a, 0)"},
        {"SELECT /* a /* nested # */ NVL( */ 1", "SELECT /* a /* nested # */ NVL( */ 1"},
        {"SELECT $q$ NVL(a#) $q$, $1", "SELECT $q$ NVL(a#) $q$, $1"},
        {"SELECT dbgauge.nvl(a, 1), nvl_total FROM t", "SELECT dbgauge.nvl(a, 1), nvl_total FROM t"},
        {"SELECT 5 # 3", "SELECT 5 # 3"},
        {"SELECT MAX(NVL(LENGTH(NAME) + 1, 1)) FROM V$STATNAME",
         "SELECT MAX(COALESCE(LENGTH(NAME) + 1, 1)) FROM V$STATNAME"},
    };
    for (const auto &c : cases) EXPECT_EQ(bridgeStatement(c.in).text, c.out) << c.in;
}

TEST(OfflineBridge, MapsServerPositionsBackToTheCallersText) {
    // "FORM" starts at offset 38 of the original and at character 41 (1-based) of the
    // bridged text, which is longer by the two "_no" rewrites.
    std::string original = "SELECT STATISTIC#, SERIAL#, NVL(a, 1) FORM t";
    BridgedStatement b = bridgeStatement(original);
    size_t bridgedForm = b.text.find("FORM");
    ASSERT_NE(bridgedForm, std::string::npos);
    // originalOffset takes a 1-based position in the bridged text, as the server reports it, hence
    // the + 1, and returns a 0-based offset into the caller's text.
    EXPECT_EQ(b.originalOffset(static_cast<int>(bridgedForm) + 1), original.find("FORM"));
    // Position 0 maps to the start of the original.
    EXPECT_EQ(b.originalOffset(0), 0u);
    // A position beyond the bridged text is clamped to the original's length rather than failing.
    EXPECT_EQ(b.originalOffset(100000), original.size());
}

// For each listed server version the derivation must report no problem, and every answered view
// must yield a parenthesized subquery that no longer mentions the dbgauge schema.
TEST(OfflineAnsweredViews, EveryViewIsDerivedFromTheScriptWithNothingOfTheSchemaLeft) {
    for (int version : {130000, 140000, 160000, 170000, 180000, 190000}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(answeredViewsProblem(viewDerivation(version)), "");
        for (auto view : kAnsweredViews) {
            const std::string &query =
                answeredViewQuery(answeredViewBit(view), viewDerivation(version));
            // Requiring more than two characters makes the front and back checks look at two
            // different characters.
            ASSERT_GT(query.size(), 2u) << view;
            EXPECT_EQ(query.front(), '(') << view;
            EXPECT_EQ(query.back(), ')') << view;
            EXPECT_EQ(query.find("dbgauge."), std::string::npos) << view << ": " << query;
        }
    }
    // The statistic names are a VALUES list under the table's columns; the value functions
    // became their expressions; the helper views are expanded under their aliases.
    const ViewDerivation &v15 = viewDerivation(150000);
    const std::string &sysstat = answeredViewQuery(answeredViewBit("v$sysstat"), v15);
    // Each VALUES row holds a statistic number, name, class and the version it exists since,
    // matching the alias column list checked next.
    EXPECT_NE(sysstat.find("(VALUES\n  (0, 'logons cumulative', 1, 140000)"), std::string::npos);
    EXPECT_NE(sysstat.find(") AS rows_of (statistic_no, name, class, since_version)) n"),
              std::string::npos);
    EXPECT_NE(sysstat.find("FROM pg_catalog.pg_stat_wal w))::bigint[]"), std::string::npos);
    EXPECT_NE(sysstat.find("current_database()\n) d"), std::string::npos) << sysstat;
    // A set with no bits answers no query.
    EXPECT_EQ(answeredViewQuery(0, v15), "");
    // A set with two bits also yields an empty query: only a single view's bit selects a query.
    EXPECT_EQ(answeredViewQuery(answeredViewBit("v$sysstat") | answeredViewBit("dual"), v15), "");
    EXPECT_EQ(installedViewsLayout(), "dbgauge statistics views, layout 2");
}

// Each server version gets the statements of the newest release it has reached, so that
// no statement names a column its server lacks; a newer release than the script knows
// gets the newest.
TEST(OfflineAnsweredViews, EachSourceReadsWhatItsServerVersionHas) {
    // has lists fragments that must appear in the version's v$sysstat query and lacks lists
    // fragments that must not. For example, 130000 has no pg_stat_wal and reads a NULL bigint
    // array in its place, while from 180000 WAL figures come from pg_stat_io's 'wal' object
    // instead of w.wal_write.
    struct Case {
        int version;
        std::vector<const char *> has, lacks;
    } cases[] = {
        {130000, {"b.checkpoints_timed", "(NULL::bigint[])"},
         {"pg_stat_wal", "d.sessions", "pg_stat_io", "pg_stat_checkpointer"}},
        {140000, {"w.wal_write", "d.sessions", "b.buffers_backend"},
         {"pg_stat_io", "pg_stat_checkpointer"}},
        {160000, {"w.wal_write", "b.checkpoints_timed"}, {"pg_stat_io", "pg_stat_checkpointer"}},
        {170000, {"pg_stat_checkpointer c", "i.object = 'relation'", "w.wal_write"},
         {"b.checkpoints_timed", "b.buffers_backend"}},
        {180000, {"pg_stat_checkpointer c", "i.object = 'wal'"}, {"w.wal_write", "w.wal_sync"}},
        {190000, {"pg_stat_checkpointer c", "i.object = 'wal'"}, {"w.wal_write"}},
    };
    for (const Case &c : cases) {
        const std::string &sysstat =
            answeredViewQuery(answeredViewBit("v$sysstat"), viewDerivation(c.version));
        for (const char *text : c.has)
            EXPECT_NE(sysstat.find(text), std::string::npos) << c.version << " has " << text;
        for (const char *text : c.lacks)
            EXPECT_EQ(sysstat.find(text), std::string::npos) << c.version << " lacks " << text;
    }
}

TEST(OfflineAnsweredViews, AReferenceBecomesTheViewsQueryUnderItsNameOrAlias) {
    // Complementing zero sets every bit, so every view the bridge finds may be replaced.
    const ViewSet all = ~ViewSet{0};
    const ViewDerivation &v15 = viewDerivation(150000);
    const std::string dual = answeredViewQuery(answeredViewBit("dual"), v15);
    const std::string session = answeredViewQuery(answeredViewBit("v$session"), v15);
    const std::string process = answeredViewQuery(answeredViewBit("v$process"), v15);
    // named is the view set the bridge should detect, and out is the text once those views are
    // replaced. A reference without an alias gains AS plus the name as written, so qualifiers such
    // as dual.dummy and V$PROCESS.ADDR still resolve. An existing alias such as d, S or x is kept
    // without adding AS.
    struct Case {
        const char *in;
        ViewSet named;
        std::string out;
    } cases[] = {
        {"SELECT 1 FROM DUAL", answeredViewBit("dual"), "SELECT 1 FROM " + dual + " AS DUAL"},
        {"SELECT d.dummy FROM dual d", answeredViewBit("dual"),
         "SELECT d.dummy FROM " + dual + " d"},
        {"SELECT dual.dummy FROM dual WHERE true", answeredViewBit("dual"),
         "SELECT dual.dummy FROM " + dual + " AS dual WHERE true"},
        {"SELECT * FROM \"dual\" AS x, dual /* c */ JOIN t ON true", answeredViewBit("dual"),
         "SELECT * FROM " + dual + " AS x, " + dual + " AS dual /* c */ JOIN t ON true"},
        {"SELECT S.SID FROM V$SESSION S, V$PROCESS WHERE S.PADDR = V$PROCESS.ADDR",
         answeredViewBit("v$session") | answeredViewBit("v$process"),
         "SELECT S.SID FROM " + session + " S, " + process +
             " AS V$PROCESS WHERE S.PADDR = V$PROCESS.ADDR"},
        // Qualified, quoted in another case, or in a literal or comment: not the views.
        {"SELECT * FROM dbgauge.dual, \"DUAL\" WHERE 'dual' <> '' -- dual", 0, ""},
    };
    for (const auto &c : cases) {
        const BridgedStatement bridged = bridgeStatement(c.in);
        EXPECT_EQ(bridged.views, c.named) << c.in;
        // With every view allowed, each detected reference is replaced; when none is detected the
        // text must pass through unchanged.
        const BridgedStatement sent = withAnsweredViews(bridged, all, v15);
        EXPECT_EQ(sent.text, c.named ? c.out : bridged.text) << c.in;
        // An empty allowed set leaves the bridged text untouched even when views were detected.
        EXPECT_EQ(withAnsweredViews(bridged, 0, v15).text, bridged.text) << c.in;
        // origin carries one entry per character of the sent text plus one more, so a position
        // just past the end still maps.
        ASSERT_EQ(sent.origin.size(), sent.text.size() + 1) << c.in;
    }
}

TEST(OfflineAnsweredViews, ErrorPositionsMapToTheCallersText) {
    const std::string original = "SELECT STATISTIC#, VALUE FROM V$SYSSTAT WHERE WHERE";
    const BridgedStatement sent =
        withAnsweredViews(bridgeStatement(original), answeredViewBit("v$sysstat"),
                          viewDerivation(150000));
    // Adding 6 skips "WHERE " and lands on the second, erroneous WHERE, which lies after the
    // inserted view query.
    const size_t where = sent.text.rfind("WHERE WHERE") + 6;
    EXPECT_EQ(sent.originalOffset(static_cast<int>(where) + 1), original.rfind("WHERE"));
    // A position inside the view's query is the name it replaced.
    const size_t inside = sent.text.find("pg_stat_wal");
    // Any position inside the substituted subquery maps to the start of the view name it replaced
    // in the caller's text.
    EXPECT_EQ(sent.originalOffset(static_cast<int>(inside) + 1), original.find("V$SYSSTAT"));
}

// classifyStatement skips leading whitespace, comments and opening parentheses and ignores case,
// so a WITH query counts as a select. SHOW gets select's code 4 but is not explainable, and VACUUM
// gets code 0. DML is explainable and DDL is not.
TEST(OfflineStatementKind, FunctionCodes) {
    struct Case {
        const char *sql;
        int code;
        bool explainable;
    } cases[] = {
        {"SELECT 1", 4, true},
        {"  /* c */ (SELECT 1)", 4, true},
        {"with x as (select 1) select * from x", 4, true},
        {"INSERT INTO t VALUES (1)", 3, true},
        {"update t set a = 1", 5, true},
        {"-- note\nDELETE FROM t", 9, true},
        {"CREATE TABLE t (a int)", 1, false},
        {"CREATE OR REPLACE VIEW v AS SELECT 1", 10, false},
        {"create unique index i on t (a)", 20, false},
        {"DROP TABLE t", 8, false},
        {"ALTER SESSION SET x = 1", 52, false},
        {"COMMIT", 54, false},
        {"SHOW search_path", 4, false},
        {"VACUUM t", 0, false},
    };
    for (const auto &c : cases) {
        StatementKind k = classifyStatement(c.sql);
        EXPECT_EQ(k.functionCode, c.code) << c.sql;
        EXPECT_EQ(k.explainable, c.explainable) << c.sql;
    }
}

// Both 08006 and 57P01 give 3113, and 57014 gives 1013, the cancel number the interrupt path
// reports. 42999, which is not listed, gives 900 as 42601 does, and XX000 gives 20000.
TEST(OfflineErrors, SqlStateTable) {
    struct Case {
        const char *state;
        int error;
    } cases[] = {
        {"28P01", 1017}, {"42P01", 942},  {"42501", 1031}, {"42601", 900},
        {"42703", 904},  {"22012", 1476}, {"57014", 1013}, {"08006", 3113},
        {"57P01", 3113}, {"3D000", 12514}, {"42999", 900},  {"XX000", 20000},
    };
    for (const auto &c : cases) EXPECT_EQ(errorForSqlState(c.state), c.error) << c.state;
}

// errorForConnectFailure works from libpq's message text alone: refusal gives 12541, an unresolved
// host 12154, a bad password 1017, a missing database 12514, a missing password 1005 and a timeout
// 12170. Any text it does not recognise gives 12560.
TEST(OfflineErrors, ConnectFailures) {
    struct Case {
        const char *message;
        int error;
    } cases[] = {
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused", 12541},
        {"could not translate host name \"nosuch.invalid\" to address", 12154},
        {"FATAL:  password authentication failed for user \"x\"", 1017},
        {"FATAL:  database \"nosuch\" does not exist", 12514},
        {"fe_sendauth: no password supplied", 1005},
        {"timeout expired", 12170},
        {"something new", 12560},
    };
    for (const auto &c : cases) EXPECT_EQ(errorForConnectFailure(c.message), c.error) << c.message;
}

// withSqlState prefixes the code and a colon only when the code is non-empty.
TEST(OfflineErrors, ServerCodesLeadTheServersPart) {
    EXPECT_EQ(withSqlState("42P01", "relation \"x\" does not exist"),
              "42P01: relation \"x\" does not exist");
    EXPECT_EQ(withSqlState("", "fe_sendauth: no password supplied"),
              "fe_sendauth: no password supplied");
    struct Case {
        const char *verbose, *sqlState, *message;
    } cases[] = {
        {"connection to server at \"h\", port 5 failed: FATAL:  28P01: password authentication "
         "failed for user \"x\"\nLOCATION:  auth_failed, auth.c:326\n",
         "28P01",
         "connection to server at \"h\", port 5 failed: FATAL:  password authentication failed "
         "for user \"x\"\n"},
        {"FATAL:  3D000: database \"nosuch\" does not exist\nLOCATION:  InitPostgres, "
         "postinit.c:1\n",
         "3D000", "FATAL:  database \"nosuch\" does not exist\n"},
        // No server report: libpq's own texts stay whole, hint lines included.
        {"connection to server at \"h\", port 1 failed: Connection refused\n\tIs the server "
         "running on that host and accepting TCP/IP connections?\n",
         "",
         "connection to server at \"h\", port 1 failed: Connection refused\n\tIs the server "
         "running on that host and accepting TCP/IP connections?\n"},
        {"fe_sendauth: no password supplied\n", "", "fe_sendauth: no password supplied\n"},
        // A text that only looks like a code at a place where none stands is kept.
        {"FATAL:  ABC: short\n", "", "FATAL:  ABC: short\n"},
        {"FATAL:  abcde: lower case\n", "", "FATAL:  abcde: lower case\n"},
    };
    // splitVerboseConnectMessage takes a five-character upper-case code standing right after
    // "FATAL:  ", removes it and the LOCATION line, and keeps the rest. When no such code stands
    // there, sqlState is empty and the text is returned whole.
    for (const auto &c : cases) {
        const ConnectReport report = splitVerboseConnectMessage(c.verbose);
        EXPECT_EQ(report.sqlState, c.sqlState) << c.verbose;
        EXPECT_EQ(report.message, c.message) << c.verbose;
    }
}

TEST(OfflineErrors, TextsAndScrubbing) {
    // errorText pads the number to five digits and appends the server's detail after a colon when
    // one is given.
    EXPECT_EQ(errorText(942, "relation \"x\" does not exist"),
              "ORA-00942: table or view does not exist: relation \"x\" does not exist");
    EXPECT_EQ(errorText(1403), "ORA-01403: no data found");
    // A number without a table entry still yields a formatted text, not an empty one.
    EXPECT_EQ(errorText(4711), "ORA-04711: message 4711 not found");
    std::string scrubbed = scrubSecrets(
        "bad 'host=h password=s3cret!x' and postgresql://u:pw9@h/db and s3cret!x again",
        {"s3cret!x"});
    EXPECT_EQ(scrubbed.find("s3cret"), std::string::npos) << scrubbed;
    EXPECT_EQ(scrubbed.find("pw9"), std::string::npos) << scrubbed;
    EXPECT_NE(scrubbed.find("postgresql://u:********@h/db"), std::string::npos) << scrubbed;
}

TEST(OfflineConnectString, Forms) {
    // valueOf returns the value of the last matching keyword, or an empty string when the key is
    // absent.
    auto valueOf = [](const ConnectOptions &o, const std::string &key) {
        std::string v;
        for (size_t i = 0; i < o.keywords.size(); ++i)
            if (o.keywords[i] == key) v = o.values[i];
        return v;
    };
    // The host:port/name short form is split into host, port and dbname, and application_name is
    // always set to dbgauge.
    ConnectOptions shortForm = buildConnectOptions("u", "p", "db1.example:6543/sales");
    EXPECT_EQ(valueOf(shortForm, "host"), "db1.example");
    EXPECT_EQ(valueOf(shortForm, "port"), "6543");
    EXPECT_EQ(valueOf(shortForm, "dbname"), "sales");
    EXPECT_EQ(valueOf(shortForm, "application_name"), "dbgauge");
    {
        // GSS encryption is not tried unless asked for.
        pgoci_test::ScopedEnv unset("PGGSSENCMODE", nullptr);
        // With PGGSSENCMODE unset, gssencmode is set to disable. Once the variable is set, the
        // option is left empty.
        EXPECT_EQ(valueOf(buildConnectOptions("u", "p", "db1"), "gssencmode"), "disable");
        pgoci_test::ScopedEnv asked("PGGSSENCMODE", "prefer");
        EXPECT_EQ(valueOf(buildConnectOptions("u", "p", "db1"), "gssencmode"), "");
    }
    // Brackets around an IPv6 address are stripped from the host, so the colons inside it are not
    // read as a port separator.
    ConnectOptions v6 = buildConnectOptions("", "", "[::1]:5433");
    EXPECT_EQ(valueOf(v6, "host"), "::1");
    EXPECT_EQ(valueOf(v6, "port"), "5433");
    // A string containing key=value pairs is passed whole as dbname, and its password value is
    // recorded in secrets for scrubbing later messages.
    ConnectOptions libpq = buildConnectOptions("", "", "host=h password=zzz9 connect_timeout=3");
    EXPECT_EQ(valueOf(libpq, "dbname"), "host=h password=zzz9 connect_timeout=3");
    EXPECT_EQ(libpq.secrets, std::vector<std::string>{"zzz9"});
    // An empty connect string is accepted without error.
    EXPECT_TRUE(buildConnectOptions("", "", "").error.empty());
    // A port that is not a number is an error, as is an unterminated quote in the key=value form.
    EXPECT_FALSE(buildConnectOptions("", "", "host:port").error.empty());
    EXPECT_FALSE(buildConnectOptions("", "", "host='unterminated").error.empty());
}

TEST(OfflineAreas, ClosedAndNeverOpenedAreasAreRefused) {
    OciDataArea garbage;
    // Filling the area with 0xA5 imitates stack garbage, an area that was never opened.
    std::memset(&garbage, 0xA5, sizeof garbage);
    OciDataArea zero{};
    // Both a garbage area and a zeroed one are refused. Statement calls return 1001, and calls
    // that need a logon area (ologof, or oopen using it as the session) return 1012; rc is stored
    // in the area as well.
    for (OciDataArea *area : {&garbage, &zero}) {
        EXPECT_EQ(oparse(area, "SELECT 1", -1, 0, 1), 1001);
        EXPECT_EQ(area->rc, 1001);
        EXPECT_EQ(oexfet(area, 1, 0, 0), 1001);
        EXPECT_EQ(oclose(area), 1001);
        EXPECT_EQ(ologof(area), 1012);
        OciDataArea cursor{};
        EXPECT_EQ(oopen(&cursor, area, nullptr, -1, -1, nullptr, -1), 1012);
    }
    // A null area cannot hold rc, so only the return value carries 1009.
    EXPECT_EQ(oparse(nullptr, "SELECT 1", -1, 0, 1), 1009);
    char text[64];
    // oerhms needs no open session, so even the zeroed area can look up a text.
    EXPECT_GT(oerhms(&zero, 1403, text, sizeof text), 0);
    EXPECT_STREQ(text, "ORA-01403: no data found");
    // A 10-byte buffer holds nine characters plus the terminator; the text is cut to "ORA-00942"
    // and the return value is the nine characters written.
    EXPECT_EQ(oerhms(&zero, 942, text, 10), 9);
    EXPECT_STREQ(text, "ORA-00942");
}

TEST(OfflineLogon, UnreachableServerFailsWithinTheConnectTimeOut) {
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE]{};
    // Port 1 on loopback refuses at once.
    EXPECT_EQ(olog(&lda, hda, "u", -1, "secretpw", -1, "127.0.0.1:1/db", -1, 0), 12541);
    char text[1024];
    oerhms(&lda, lda.rc, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("ORA-12541: no listener: ", 0), 0u) << text;
    EXPECT_EQ(std::string(text).find("secretpw"), std::string::npos);
    ologof(&lda);
    // A connect string that cannot be read names no password either.
    EXPECT_EQ(olog(&lda, hda, "u", -1, "", -1, "host=x password=topsecret9 bogus", -1, 0), 12154);
    oerhms(&lda, lda.rc, text, sizeof text);
    EXPECT_EQ(std::string(text).find("topsecret9"), std::string::npos) << text;
    ologof(&lda);
}

// The connect time-out in effect: the client's own variable, else libpq's
// PGCONNECT_TIMEOUT, else the client's default; a connect string's connect_timeout= wins
// over all of them (libpq reads it after the defaults).
TEST(OfflineConnectTimeout, UsersSettingWins) {
    // timeout sets both variables for the call only and returns the connect_timeout option built,
    // or "(none)" when none was added.
    auto timeout = [](const char *own, const char *libpq) {
        pgoci_test::ScopedEnv a(kConnectTimeoutEnv, own);
        pgoci_test::ScopedEnv b("PGCONNECT_TIMEOUT", libpq);
        ConnectOptions o = buildConnectOptions("u", "p", "db1");
        for (size_t i = 0; i < o.keywords.size(); ++i)
            if (o.keywords[i] == "connect_timeout") return o.values[i];
        return std::string("(none)");
    };
    EXPECT_EQ(timeout(nullptr, nullptr), std::to_string(kDefaultConnectTimeoutSeconds));
    EXPECT_EQ(timeout(nullptr, "3"), "3");
    // An empty PGCONNECT_TIMEOUT counts as unset and falls back to the default.
    EXPECT_EQ(timeout(nullptr, ""), std::to_string(kDefaultConnectTimeoutSeconds));
    // The client's own variable wins over PGCONNECT_TIMEOUT when both are set.
    EXPECT_EQ(timeout("4", "3"), "4");
    EXPECT_EQ(timeout("4", nullptr), "4");
}

// A listener that takes the connection and never answers: PGCONNECT_TIMEOUT ends the
// attempt, well before the client's default would.
TEST(OfflineConnectTimeout, PgconnectTimeoutEndsAnAttemptOnAListenerThatNeverAnswers) {
    // The listener accepts the TCP connection but never sends a byte, so only a time-out can end
    // the logon.
    pgoci_test::SilentListener silent;
    ASSERT_GT(silent.port(), 0);
    pgoci_test::ScopedEnv own(kConnectTimeoutEnv, nullptr);
    pgoci_test::ScopedEnv libpq("PGCONNECT_TIMEOUT", "2");
    const std::string connect = "127.0.0.1:" + std::to_string(silent.port()) + "/x";
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE]{};
    const auto start = std::chrono::steady_clock::now();
    // The attempt must end with kConnectTimeout, not with a refusal code.
    EXPECT_EQ(olog(&lda, hda, "u", -1, "pw", -1, connect.c_str(), -1, 0), kConnectTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    // The 1900 ms lower bound leaves a little clock slack under the 2 s set.
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "ended before the user's time-out";
    // Ending more than 2 s before the default shows the 2 s value, not the default, was used.
    EXPECT_LT(took, std::chrono::seconds(kDefaultConnectTimeoutSeconds) - std::chrono::seconds(2))
        << "PGCONNECT_TIMEOUT was not used";
    char text[256];
    oerhms(&lda, lda.rc, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind("ORA-12170: connect timeout occurred", 0), 0u) << text;
    ologof(&lda);
}
