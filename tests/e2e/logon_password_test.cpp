// How the reference host's verbs that log on get the password: never from the command
// line, from DBGAUGE_PASSWORD, PGPASSWORD or a password file of the database client, in
// that order.
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(LogonPassword, CommandLinePasswordIsRefusedWithTheAlternatives) {
    const std::string secret = "s3cret-on-the-command-line";
    e2e::Scenario scenario;
    for (const std::string verb : {"browse", "watch"}) {
        for (const auto &form : std::vector<std::vector<std::string>>{
                 {"--password", secret}, {"--password=" + secret}}) {
            SCOPED_TRACE(verb + " " + form[0]);
            std::vector<std::string> args = {verb, "--server", "127.0.0.1:1/none", "--user", "u"};
            args.insert(args.end(), form.begin(), form.end());
            if (verb == "watch")
                args.insert(args.end(), {"--measure", "one=1SELECT 1 FROM DUAL"});
            auto run = scenario.Run("dbgauge", args);
            EXPECT_NE(run.exitCode, 0);
            for (const char *hint : {"--password", "DBGAUGE_PASSWORD", "PGPASSWORD", "pgpass"})
                EXPECT_NE(run.err.find(hint), std::string::npos) << hint << " in: " << run.err;
            EXPECT_EQ((run.out + run.err).find(secret), std::string::npos) << run.err;
            EXPECT_TRUE(scenario.ClientLog().empty()) << "no logon may be tried";
        }
    }
}

TEST(LogonPassword, TakenFromTheEnvironmentOrThePasswordFile) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    const std::string right = db->monitorPassword, wrong = "not-the-password";
    struct Case {
        const char *name;
        std::string dbgaugePassword, pgPassword, passwordFileLine; // "" = not given
        bool logsOn;
    };
    const std::vector<Case> cases = {
        {"DBGAUGE_PASSWORD", right, "", "", true},
        {"PGPASSWORD", "", right, "", true},
        {"password file", "", "", "*:*:*:" + db->monitorUser + ":" + right, true},
        {"DBGAUGE_PASSWORD before PGPASSWORD", right, wrong, "", true},
        {"a wrong DBGAUGE_PASSWORD wins", wrong, right, "", false},
        {"nothing given", "", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Scenario scenario;
        scenario.UseClient(e2e::Client::Installed);
        // Always a file of the scenario's own, so that no ~/.pgpass takes part.
        const std::string passwordFile = (scenario.dir() / "pgpass").string();
        scenario.SetEnv("PGPASSFILE", passwordFile);
        if (!c.passwordFileLine.empty()) {
            std::ofstream(passwordFile) << c.passwordFileLine << "\n";
            chmod(passwordFile.c_str(), 0600);
        }
        if (!c.dbgaugePassword.empty())
            scenario.SetEnv("DBGAUGE_PASSWORD", c.dbgaugePassword);
        if (!c.pgPassword.empty())
            scenario.SetEnv("PGPASSWORD", c.pgPassword);
        auto run = scenario.Run("dbgauge", {"browse", "--server", db->connect, "--user",
                                            db->monitorUser});
        if (c.logsOn) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(run.out.find("V$SYSSTAT"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.out;
            EXPECT_NE(run.err.find("browse: "), std::string::npos) << run.err;
        }
    }
}

} // namespace
