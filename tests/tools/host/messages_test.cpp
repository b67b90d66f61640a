// The reference host's presentation of the monitor's failure texts, read through the
// shipped message catalogue.
#include "tools/host/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const host::LibraryTexts &Shipped() {
    static const host::LibraryTexts texts =
        host::ReadLibraryTexts(DBGAUGE_CATALOGUE_FILE);
    return texts;
}

// The monitor's text of a failed logon around the client's text, as the library makes it.
std::string LogonFailed(const std::string &client) {
    const auto &wrapper = Shipped().logonFailed.at(0);
    return wrapper.prefix + client + wrapper.suffix;
}

// The activation's text, which wraps the logon's.
std::string ActivationFailed(const std::string &client) {
    const auto &wrapper = Shipped().logonFailed.at(1);
    return wrapper.prefix + LogonFailed(client) + wrapper.suffix;
}

TEST(FailureTexts, ShownWithTheSqlStateFirstAndAdviceThatFitsTheCause) {
    ASSERT_EQ(Shipped().logonFailed.size(), 2u);
    ASSERT_FALSE(Shipped().viewsUnreadable.prefix.empty());
    const host::Advice advice{"/opt/dbgauge/share/dbgauge/sql/dbgauge_views.sql", "sales"};
    struct Case {
        const char *name;
        std::string text;
        std::string shown;
        int status;
    };
    const Case cases[] = {
        {"refused",
         LogonFailed("ORA-12541: no listener: connection to server at \"127.0.0.1\", port 1 "
                     "failed: Connection refused; \tIs the server running on that host and "
                     "accepting TCP/IP connections?"),
         "cannot connect to 127.0.0.1:1: Connection refused (ORA-12541)\n"
         "  Is the server running and accepting TCP/IP connections on 127.0.0.1:1?",
         3},
        {"refused on each address of a name",
         LogonFailed("ORA-12541: no listener: connection to server at \"localhost\" (::1), "
                     "port 5 failed: Connection refused; \tIs the server running on that host "
                     "and accepting TCP/IP connections?; connection to server at \"localhost\" "
                     "(127.0.0.1), port 5 failed: Connection refused"),
         "cannot connect to localhost:5: Connection refused (ORA-12541)\n"
         "  Is the server running and accepting TCP/IP connections on localhost:5?",
         3},
        {"no socket",
         LogonFailed("ORA-12541: no listener: connection to server on socket "
                     "\"/tmp/.s.PGSQL.5432\" failed: No such file or directory; \tIs the "
                     "server running locally and accepting connections on that socket?"),
         "cannot connect to socket \"/tmp/.s.PGSQL.5432\": No such file or directory "
         "(ORA-12541)\n  Is the server running locally and accepting connections on socket "
         "\"/tmp/.s.PGSQL.5432\"?",
         3},
        {"unknown host",
         LogonFailed("ORA-12154: could not resolve the connect identifier specified: could "
                     "not translate host name \"db.invalid\" to address: Name or service not "
                     "known"),
         "cannot connect: could not translate host name \"db.invalid\" to address: Name or "
         "service not known (ORA-12154)\n  Check the host name (-h/--host, or the host of "
         "--server).",
         3},
        {"missing database",
         LogonFailed("ORA-12514: the server does not know of the database requested: 3D000: "
                     "connection to server at \"h\", port 5 failed: FATAL:  database \"nodb\" "
                     "does not exist"),
         "3D000: database \"nodb\" does not exist (ORA-12514)\n  Check the database name "
         "\"nodb\" (-d/--dbname, or the /DB of --server); \"psql -l\" lists the databases.",
         3},
        {"bad password, through an activation",
         ActivationFailed("ORA-01017: invalid username/password; logon denied: 28P01: "
                          "connection to server at \"h\", port 5 failed: FATAL:  password "
                          "authentication failed for user \"x\""),
         "28P01: password authentication failed for user \"x\" (ORA-01017)\n"
         "  Check the user name and the password.",
         3},
        {"no password",
         LogonFailed("ORA-01005: null password given; logon denied: connection to server at "
                     "\"h\", port 5 failed: fe_sendauth: no password supplied"),
         "the server asks for a password and none was given (ORA-01005)\n  Set "
         "DBGAUGE_PASSWORD or PGPASSWORD, put it in ~/.pgpass (or the file PGPASSFILE names), "
         "or run on a terminal without -w to be asked for it.",
         3},
        {"access rules",
         LogonFailed("ORA-01045: user lacks CREATE SESSION privilege; logon denied: 28000: "
                     "connection to server at \"h\", port 5 failed: FATAL:  no pg_hba.conf "
                     "entry for host \"10.0.0.1\", user \"u\", database \"d\", no encryption"),
         "28000: no pg_hba.conf entry for host \"10.0.0.1\", user \"u\", database \"d\", no "
         "encryption (ORA-01045)\n  The server's access rules (pg_hba.conf) refuse this "
         "user, host or database; check -U and -d, or ask the server's administrator.",
         3},
        {"server gone during the logon",
         LogonFailed("ORA-03113: end-of-file on communication channel: server closed the "
                     "connection unexpectedly"),
         "cannot connect: server closed the connection unexpectedly (ORA-03113)\n"
         "  Is the server running and reachable from this machine?",
         3},
        {"views not readable",
         Shipped().viewsUnreadable.prefix + " V$SYSSTAT V$SESSTAT" +
             Shipped().viewsUnreadable.suffix,
         "cannot read the statistics views the monitor needs: V$SYSSTAT, V$SESSTAT\n"
         "  The views installed in the database are read by members of pg_monitor: as a "
         "superuser, GRANT pg_monitor TO the monitoring user.\n"
         "  To install them again: psql -d sales -f "
         "/opt/dbgauge/share/dbgauge/sql/dbgauge_views.sql",
         3},
        // Failures that are not a logon's keep the library's words.
        {"a sample's server error",
         "ORA-01476: divisor is equal to zero: 22012: division by zero",
         "22012 (ORA-01476): division by zero", 1},
        {"a server gone after the logon", "ORA-03113: end-of-file on communication channel",
         "ORA-03113: end-of-file on communication channel", 1},
        {"a catalogue text around a server error",
         "The query of custom counter \"c\" cannot be parsed at offset 1: ORA-00900: invalid "
         "SQL statement: 42601: syntax error at or near \"SELEC\". Query: SELEC 1",
         "The query of custom counter \"c\" cannot be parsed at offset 1: 42601 (ORA-00900): "
         "syntax error at or near \"SELEC\". Query: SELEC 1",
         1},
        {"no client text at all", "Error Loading XML.", "Error Loading XML.", 1},
        {"a question given a full stop", "Is it?.\tYes", "Is it? Yes", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const host::Failure failure = host::ParseFailure(c.text, Shipped());
        const std::string shown = host::FormatFailure(failure, advice);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(host::ExitStatusFor(failure), c.status);
        EXPECT_EQ(shown.find('\t'), std::string::npos);
        if (!failure.sqlState.empty()) {
            EXPECT_LT(shown.find(failure.sqlState), shown.find("ORA-"))
                << "the SQLSTATE comes before the client's number";
        }
    }
}

TEST(FailureTexts, WithoutACatalogueTextsAreShownAsTheyCome) {
    const host::LibraryTexts none = host::ReadLibraryTexts("/nonexistent/catalogue.msg");
    EXPECT_TRUE(none.logonFailed.empty());
    const std::string text = "The logon failed: ORA-01017: invalid username/password; logon "
                             "denied: 28P01: password authentication failed for user \"x\"";
    const host::Failure failure = host::ParseFailure(text, none);
    // Still read by its codes: a bad logon is a failure to connect.
    EXPECT_EQ(failure.cause, host::FailureCause::BadLogon);
    EXPECT_EQ(host::ExitStatusFor(failure), host::kExitCannotConnect);
    EXPECT_EQ(failure.sqlState, "28P01");
}

// A failure beside what failed (check's statistics, browse's marks, serve's notices): the
// first line only, the SQLSTATE first.
TEST(FailureTexts, OneLineBesideWhatFailed) {
    EXPECT_EQ(host::FailureLine("ORA-00904: invalid identifier: 42703: column w.no_such_column "
                                "does not exist",
                                Shipped()),
              "42703 (ORA-00904): column w.no_such_column does not exist");
    const std::string refused = host::FailureLine(
        LogonFailed("ORA-12541: TNS:no listener: connection to server at \"127.0.0.1\", port 1 "
                    "failed: Connection refused"),
        Shipped());
    EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
    EXPECT_EQ(refused.rfind("cannot connect to 127.0.0.1:1", 0), 0u) << refused;
}

} // namespace
