// The reference host's logon options against the throwaway server through the installed
// prefix: each way of naming the server logs on, and each way a logon fails has its exit
// status and a text that leads with the SQLSTATE and gives advice that fits.
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The installed client, the monitor's password in the environment, no password file.
struct ServerScenario : e2e::Scenario {
    explicit ServerScenario(const pgoci_test::Server &db) {
        UseClient(e2e::Client::Installed);
        SetEnv("PGPASSFILE", (dir() / "pgpass").string());
        SetEnv("PGPASSWORD", db.monitorPassword);
    }
};

TEST(LogonForms, EachFormOfTheServerLogsOn) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    ServerScenario scenario(*db);
    const std::vector<std::vector<std::string>> forms = {
        {"-h", db->host, "-p", db->port, "-U", db->monitorUser, "-d", db->database},
        {"--host=" + db->host, "--port=" + db->port, "--username=" + db->monitorUser,
         "--dbname=" + db->database},
        {"--server", "postgresql://" + db->monitorUser + "@" + db->host + ":" + db->port + "/" +
                         db->database},
        {"--server", "host=" + db->host + " port=" + db->port + " dbname=" + db->database, "-U",
         db->monitorUser},
        // -d and -p replace the parts of a server that names other ones.
        {"--server", db->host + ":1/postgres", "-p", db->port, "-d", db->database, "--user",
         db->monitorUser},
        {"--server", "postgresql://" + db->host + ":1/postgres", "-p", db->port, "-d",
         db->database, "-U", db->monitorUser},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(testing::PrintToString(form));
        std::vector<std::string> args = {"browse"};
        args.insert(args.end(), form.begin(), form.end());
        auto run = scenario.Run("dbgauge", args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("V$SYSSTAT"), std::string::npos) << run.out;
    }
    auto pinged = scenario.Run("dbgauge", {"ping", "-h", db->host, "-p", db->port, "-U",
                                           db->monitorUser, "-d", db->database});
    EXPECT_EQ(pinged.exitCode, 0) << pinged.err;
    EXPECT_EQ(pinged.out, "ok\n");
}

TEST(LogonForms, AFailedLogonExitsThreeWithAdviceForItsCause) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    ServerScenario scenario(*db);
    const std::string views =
        (scenario.prefix() / "share/dbgauge/sql/dbgauge_views.sql").lexically_normal().string();
    ASSERT_TRUE(std::filesystem::exists(views)) << views;
    // A role outside pg_monitor may not read the installed views. (Where none are
    // installed, the client answers them for any role.)
    const std::string outsider = "logon_forms_outsider";
    pgoci_test::adminExecute("DROP ROLE IF EXISTS " + outsider);
    pgoci_test::adminExecute("CREATE ROLE " + outsider + " LOGIN PASSWORD 'pw-outsider'");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string password;
        std::vector<std::string> shown; // in this order
    };
    const std::vector<Case> cases = {
        {"refused",
         {"-h", db->host, "-p", "1", "-U", db->monitorUser},
         db->monitorPassword,
         {": cannot connect to " + db->host + ":1: Connection refused (ORA-12541)\n",
          "\n  Is the server running and accepting TCP/IP connections on " + db->host + ":1?\n"}},
        {"missing database",
         {"-h", db->host, "-p", db->port, "-U", db->monitorUser, "-d", "no_such_db"},
         db->monitorPassword,
         {": 3D000: database \"no_such_db\" does not exist (ORA-12514)\n",
          "\n  Check the database name \"no_such_db\""}},
        {"bad password",
         {"--server", db->connect, "-U", db->monitorUser},
         "not-the-password",
         {": 28P01: password authentication failed for user \"" + db->monitorUser +
              "\" (ORA-01017)\n",
          "\n  Check the user name and the password.\n"}},
        {"views not granted",
         {"--server", db->connect, "-U", outsider},
         "pw-outsider",
         {": cannot read the statistics views the monitor needs: V$SYSSTAT",
          "\n  The views installed in the database are read by members of pg_monitor: as a "
          "superuser, GRANT pg_monitor TO the monitoring user.\n",
          "  To install them again: psql -d " + db->database + " -f " + views + "\n"}},
    };
    for (const Case &c : cases) {
        for (const char *verb : {"ping", "browse", "collection", "watch"}) {
            if (std::string(c.name) == "views not granted" && std::string(verb) == "ping")
                continue; // the connection test only logs on
            SCOPED_TRACE(std::string(c.name) + ", " + verb);
            scenario.SetEnv("PGPASSWORD", c.password);
            std::vector<std::string> args = {verb};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (std::string(verb) == "watch")
                args.insert(args.end(), {"--pick", "V$SYSSTAT/user commits/1/" + db->database,
                                         "--duration", "1"});
            auto run = scenario.Run("dbgauge", args);
            EXPECT_EQ(run.exitCode, 3) << run.err;
            EXPECT_EQ(run.err.rfind(verb, 0), 0u) << run.err;
            size_t at = 0;
            for (const std::string &part : c.shown) {
                at = run.err.find(part, at);
                EXPECT_NE(at, std::string::npos) << part << "\nin: " << run.err;
            }
            // Advice of another cause, or the client's hint word for word, is not given.
            EXPECT_EQ(run.err.find("server name"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("on that host"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\t'), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("?."), std::string::npos) << run.err;
        }
    }
}

TEST(LogonForms, CommandLineMistakesExitTwoBeforeAnyLogon) {
    e2e::Scenario scenario;
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"browse", "--no-such-option"},
             {"ping", "-p", "0"},
             {"ping", "-p", "port"},
             {"browse", "-w", "-W"},
             {"nosuchverb"},
             {},
             {"watch", "--duration"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        auto run = scenario.Run("dbgauge", args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_TRUE(scenario.ClientLog().empty()) << "no logon may be tried";
    }
    // Help is --help and -? on every verb (-h is the host); --version names the program.
    // It fits 80 columns, names each option's value in words rather than in the option
    // parser's types, and a verb's help shows examples.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-?"}, {"browse", "--help"}, {"watch", "-?"}, {"check", "--help"},
             {"ping", "--help"}, {"collection", "--help"}, {"prepare", "--help"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        auto run = scenario.Run("dbgauge", args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Exit status: 0 all good"), std::string::npos) << run.out;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
        for (const char *noise : {" TEXT", ":INT", "Excludes:", "(Env:", "REQUIRED"})
            EXPECT_EQ(run.out.find(noise), std::string::npos) << noise << " in: " << run.out;
        if (args.size() == 2) {
            EXPECT_NE(run.out.find("Examples:\n  dbgauge " + args[0]), std::string::npos)
                << run.out;
        }
    }
    auto help = scenario.Run("dbgauge", {"ping", "--help"});
    for (const char *option : {"-h,--host", "-p,--port", "-U,--username", "-d,--dbname",
                               "-w,--no-password", "-W,--password", "--server"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " in: " << help.out;
    for (const char *flag : {"--version", "-V"}) {
        auto version = scenario.Run("dbgauge", {flag});
        EXPECT_EQ(version.exitCode, 0) << flag;
        EXPECT_EQ(version.out.rfind("dbgauge ", 0), 0u) << version.out;
        EXPECT_GT(version.out.size(), std::string("dbgauge \n").size()) << version.out;
    }
    // A verb that does not exist is named as such, with the verbs there are.
    auto unknown = scenario.Run("dbgauge", {"frobnicate", "--server", "x"});
    EXPECT_NE(unknown.err.find("unknown command 'frobnicate' (the commands: check, watch"),
              std::string::npos) << unknown.err;
}

} // namespace
