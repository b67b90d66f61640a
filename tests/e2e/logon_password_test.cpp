// How the reference host's verbs that log on get the password: never from the command
// line (-W's value or inside --server); from DBGAUGE_PASSWORD, PGPASSWORD, the password of
// a URI in DBGAUGE_SERVER or the client's password file;
// and at a prompt on a terminal only when the server asks for one and nothing gives it.
#include "tests/e2e/scenario.h"
#include "tests/e2e/terminal_run.h"
#include "tests/pgoci/server_env.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A scenario with the installed client and a password file of its own (empty unless a
// test writes it), so that no ~/.pgpass takes part.
struct LogonScenario : e2e::Scenario {
    // The constructor points PGPASSFILE at a path inside the scenario's own directory even before
    // any file exists there. A test that never calls WritePasswordFile therefore gives the client
    // no password file to read.
    LogonScenario() {
        UseClient(e2e::Client::Installed);
        SetEnv("PGPASSFILE", passwordFile());
    }
    std::string passwordFile() const { return (dir() / "pgpass").string(); }
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before chmod runs. The 0600 mode matters because libpq ignores a password file that group or
    // others can read.
    void WritePasswordFile(const std::string &line) const {
        std::ofstream(passwordFile()) << line << "\n";
        chmod(passwordFile().c_str(), 0600);
    }
};

// All five forms must fail with exit status 2 for each of the three verbs. The error must name
// every allowed source, and the secret must not appear in any output. An empty client log shows
// the refusal happens before any connection is tried.
TEST(LogonPassword, APasswordOnTheCommandLineIsAUsageErrorThatNeverShowsIt) {
    const std::string secret = "s3cret-on-the-command-line";
    e2e::Scenario scenario;
    for (const std::string verb : {"browse", "watch", "ping"}) {
        for (const auto &form : std::vector<std::vector<std::string>>{
                 {"--password", secret}, {"--password=" + secret}, {"-W", secret},
                 {"--server", "host=127.0.0.1 sslpassword=" + secret},
                 {"--server", "postgresql://127.0.0.1:1/none?p%61ssword=" + secret}}) {
            SCOPED_TRACE(verb + " " + form[0]);
            std::vector<std::string> args = {verb, "--server", "127.0.0.1:1/none", "-U", "u"};
            args.insert(args.end(), form.begin(), form.end());
            // watch also gets a --measure, so its command line differs from the other verbs' only
            // in the form under test.
            if (verb == "watch")
                args.insert(args.end(), {"--measure", "one=1SELECT 1 FROM DUAL"});
            auto run = scenario.Run("dbgauge", args);
            EXPECT_EQ(run.exitCode, 2);
            for (const char *hint : {"--password", "DBGAUGE_PASSWORD", "PGPASSWORD", "pgpass"})
                EXPECT_NE(run.err.find(hint), std::string::npos) << hint << " in: " << run.err;
            // stdout and stderr are joined so the secret is caught on either stream.
            EXPECT_EQ((run.out + run.err).find(secret), std::string::npos) << run.err;
            EXPECT_TRUE(scenario.ClientLog().empty()) << "no logon may be tried";
        }
    }
}

// The cases check sources one at a time and then in pairs. DBGAUGE_PASSWORD is tried before
// PGPASSWORD, which is tried before the URI's password. A wrong earlier source fails the logon
// even when a later one holds the right password, so there is no fallback to the next source.
TEST(LogonPassword, TakenFromTheEnvironmentTheUriOrThePasswordFile) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    const std::string right = db->monitorPassword, wrong = "not-the-password";
    const std::string uri = "postgresql://" + db->monitorUser + ":" + right + "@" + db->host +
                            ":" + db->port + "/" + db->database;
    struct Case {
        const char *name;
        std::string dbgaugePassword, pgPassword, passwordFileLine; // "" = not given
        std::string server;
        bool logsOn;
    };
    const std::vector<Case> cases = {
        {"DBGAUGE_PASSWORD", right, "", "", db->connect, true},
        {"PGPASSWORD", "", right, "", db->connect, true},
        {"password file", "", "", "*:*:*:" + db->monitorUser + ":" + right, db->connect, true},
        {"URI password", "", "", "", uri, true},
        {"DBGAUGE_PASSWORD before PGPASSWORD", right, wrong, "", db->connect, true},
        {"a wrong DBGAUGE_PASSWORD wins", wrong, right, "", db->connect, false},
        {"PGPASSWORD before the URI's", "", wrong, "", uri, false},
        {"nothing given", "", "", "", db->connect, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh scenario, so no environment variable or password file carries
        // over into the next case.
        LogonScenario scenario;
        if (!c.passwordFileLine.empty())
            scenario.WritePasswordFile(c.passwordFileLine);
        if (!c.dbgaugePassword.empty())
            scenario.SetEnv("DBGAUGE_PASSWORD", c.dbgaugePassword);
        if (!c.pgPassword.empty())
            scenario.SetEnv("PGPASSWORD", c.pgPassword);
        // A URI with its password comes through the environment: the command line refuses it.
        std::vector<std::string> args = {"browse", "-U", db->monitorUser};
        // Only the two cases whose server is the URI match here. Their URI goes through
        // DBGAUGE_SERVER, and every other case passes db->connect with --server.
        if (c.server == uri)
            scenario.SetEnv("DBGAUGE_SERVER", uri);
        else
            args.insert(args.end(), {"--server", c.server});
        auto run = scenario.Run("dbgauge", args);
        // A successful logon exits 0 and lists V$SYSSTAT. A failed one exits 3, and stderr starts
        // with "browse: ". rfind with position 0 is a prefix test.
        if (c.logsOn) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(run.out.find("V$SYSSTAT"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
            EXPECT_EQ(run.err.rfind("browse: ", 0), 0u) << run.err;
        }
        // The right password must stay out of the output in every case, including successful
        // logons.
        EXPECT_EQ((run.out + run.err).find(right), std::string::npos) << run.err;
    }
}

TEST(LogonPassword, NoPromptOnATerminalWhenSomethingGivesThePassword) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    const std::string uri = "postgresql://" + db->monitorUser + ":" + db->monitorPassword + "@" +
                            db->host + ":" + db->port + "/" + db->database;
    for (const char *source : {"PGPASSWORD", "DBGAUGE_PASSWORD", "password file", "URI"}) {
        SCOPED_TRACE(source);
        LogonScenario scenario;
        const std::string how = source;
        // For the two environment sources, the source name is also the variable name passed to
        // SetEnv.
        if (how == "password file")
            scenario.WritePasswordFile("*:*:*:" + db->monitorUser + ":" + db->monitorPassword);
        else if (how != "URI")
            scenario.SetEnv(how, db->monitorPassword);
        std::vector<std::string> args = {"ping", "-U", db->monitorUser};
        if (how == "URI")
            scenario.SetEnv("DBGAUGE_SERVER", uri);
        else
            args.insert(args.end(), {"--server", db->connect});
        // No answer is ever typed: a prompt would wait until the time limit.
        auto run = e2e::RunInTerminal(scenario, "dbgauge", args, {80, 24, "", "", 60});
        // The empty prompt and answer mean a prompt would go unanswered. An exit of 0 with "ok"
        // and no "Password" text therefore shows the password came from the source under test.
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out.find("Password"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("ok"), std::string::npos) << run.out;
    }
}

TEST(LogonPassword, PromptsOnATerminalOnlyWhenTheServerAsks) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    // The scenario's password file is never written and no password variable is set, so only an
    // answer typed at the prompt can supply the password.
    const std::string prompt = "Password for user " + db->monitorUser + ": ";
    LogonScenario scenario;
    for (const char *verb : {"ping", "browse"}) {
        SCOPED_TRACE(verb);
        auto typed = e2e::RunInTerminal(scenario, "dbgauge",
                                        {verb, "--server", db->connect, "-U", db->monitorUser},
                                        {80, 24, prompt, db->monitorPassword, 60});
        EXPECT_EQ(typed.exitCode, 0) << typed.out;
        EXPECT_NE(typed.out.find(prompt), std::string::npos) << typed.out;
        // The typed password must be absent from the terminal's output, so the prompt does not
        // echo.
        EXPECT_EQ(typed.out.find(db->monitorPassword), std::string::npos) << "no echo";
    }
    // -W asks before any logon is tried.
    auto asked = e2e::RunInTerminal(scenario, "dbgauge",
                                    {"ping", "-W", "--server", db->connect, "-U", db->monitorUser},
                                    {80, 24, prompt, db->monitorPassword, 60});
    // With -W, the run prompts before any logon attempt and succeeds with the typed answer.
    EXPECT_EQ(asked.exitCode, 0) << asked.out;
    // A wrong password typed is a failed logon.
    auto wrong = e2e::RunInTerminal(scenario, "dbgauge",
                                    {"ping", "--server", db->connect, "-U", db->monitorUser},
                                    {80, 24, prompt, "not-the-password", 60});
    // 28P01 is PostgreSQL's SQLSTATE for a rejected password. The server's text reaches the
    // terminal, and the run exits 3.
    EXPECT_EQ(wrong.exitCode, 3) << wrong.out;
    EXPECT_NE(wrong.out.find("28P01: password authentication failed"), std::string::npos)
        << wrong.out;
    // -w never asks, and neither does a server that cannot be reached.
    auto never = e2e::RunInTerminal(scenario, "dbgauge",
                                    {"ping", "-w", "--server", db->connect, "-U", db->monitorUser},
                                    {80, 24, "", "", 60});
    // With -w and nothing given, the logon fails with exit 3, shows no prompt, and reports that
    // the server asked for a password.
    EXPECT_EQ(never.exitCode, 3) << never.out;
    EXPECT_EQ(never.out.find("Password"), std::string::npos) << never.out;
    EXPECT_NE(never.out.find("asks for a password and none was given"), std::string::npos)
        << never.out;
    // Port 1 on the test host refuses the connection, so no server can ask for a password. The run
    // must fail with exit 3 without prompting.
    auto refused = e2e::RunInTerminal(scenario, "dbgauge",
                                      {"ping", "--server", db->host + ":1", "-U", "u"},
                                      {80, 24, "", "", 60});
    EXPECT_EQ(refused.exitCode, 3) << refused.out;
    EXPECT_EQ(refused.out.find("Password"), std::string::npos) << refused.out;
}

} // namespace
