// A database with nothing installed, watched through the installed library by the
// monitoring role (a member of pg_monitor only): the client answers the V$ views itself,
// so browsing, picks of V$SYSSTAT and V$SESSTAT and --measure statements work there, and
// nothing is created on the server. check and browse say where the views come from.
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kAnswered = "not installed; read from the server's statistics by the client";

class BareDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = pgoci_test::server();
        if (db_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        ASSERT_FALSE(db_->bareConnect.empty()) << "the server has no database without the views";
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
        scenario_.SetEnv("PGPASSFILE", (scenario_.dir() / "no-pgpass").string());
    }

    // A verb of dbgauge logged on as the monitoring role to the database without views.
    e2e::RunResult Dbgauge(const std::string &verb, const std::vector<std::string> &args = {}) {
        std::vector<std::string> all = {verb, "--server", db_->bareConnect, "--user",
                                        db_->monitorUser};
        all.insert(all.end(), args.begin(), args.end());
        return scenario_.Run("dbgauge", all);
    }

    // What the server holds in the database: its relations and its schemas (temporary
    // objects would add both).
    std::string Objects() {
        pgoci_test::Logon admin(db_->adminUser, db_->adminPassword, db_->bareConnect);
        EXPECT_EQ(admin.rc, 0) << admin.errorText(admin.rc);
        std::string text;
        const std::string counts = "SELECT (SELECT count(*) FROM pg_class) || ' relations, ' || "
                                   "(SELECT count(*) FROM pg_namespace) || ' schemas'";
        EXPECT_EQ(pgoci_test::fetchText(admin, counts, &text, nullptr), 0);
        return text;
    }

    const pgoci_test::Server *db_ = nullptr;
    e2e::Scenario scenario_;
};

std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(BareDatabase, IsBrowsedAndWatchedByAMonitoringRoleWithNothingCreated) {
    const std::string before = Objects();
    // A session of the role's own to pick in V$SESSTAT, listed by its server process id.
    pgoci_test::Logon held(db_->monitorUser, db_->monitorPassword, db_->bareConnect);
    ASSERT_EQ(held.rc, 0) << held.errorText(held.rc);
    const std::string pid = std::to_string(pgoci_test::backendPid(held));

    const auto browse = Dbgauge("browse", {"--json"});
    ASSERT_EQ(browse.exitCode, 0) << browse.out << browse.err;
    EXPECT_NE(browse.out.find("\"statistics_views\":\"client\""), std::string::npos) << browse.out;
    EXPECT_NE(browse.out.find("\"name\":\"user commits\""), std::string::npos) << browse.out;
    const size_t at = browse.out.find("\"" + pid + "/");
    ASSERT_NE(at, std::string::npos) << "session " << pid << " is not listed: " << browse.out;
    const std::string session = browse.out.substr(at + 1, browse.out.find('"', at + 1) - at - 1);

    const std::string database = db_->bareConnect.substr(db_->bareConnect.rfind('/') + 1);
    const auto csv = scenario_.dir() / "bare.csv";
    const auto watch = Dbgauge(
        "watch", {"--pick", "V$SYSSTAT/user commits/1/" + database, "--pick",
                  "V$SESSTAT/session connect time (ms)/" + session, "--measure",
                  "rows=1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 9", "--measure",
                  "mine=1SELECT COUNT(*) FROM V$SESSION WHERE SID = " + pid, "--interval", "1",
                  "--duration", "3", "--csv", csv.string()});
    ASSERT_EQ(watch.exitCode, 0) << watch.out << watch.err;
    const std::string samples = ReadFile(csv);
    for (const char *name : {"user commits", "session connect time (ms)", "rows", "mine"})
        EXPECT_NE(samples.find(name), std::string::npos) << name << " in " << samples;
    EXPECT_EQ(watch.out.find("Failed"), std::string::npos) << watch.out;

    EXPECT_EQ(Objects(), before);
}

TEST_F(BareDatabase, CheckAndBrowseSayWhereTheViewsComeFrom) {
    struct Case {
        std::string server, says;
    } cases[] = {
        {db_->bareConnect, kAnswered},
        {db_->connect, "installed in schema dbgauge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        const auto check = scenario_.Run(
            "dbgauge", {"check", "--server", c.server, "--user", db_->monitorUser});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("Statistics views:  " + c.says + "\n"), std::string::npos)
            << check.out;
        const auto browse = scenario_.Run(
            "dbgauge", {"browse", "--server", c.server, "--user", db_->monitorUser});
        EXPECT_EQ(browse.exitCode, 0) << browse.out << browse.err;
        EXPECT_EQ(browse.out.rfind("Statistics views: " + c.says + "\n", 0), 0u) << browse.out;
    }
}

} // namespace
