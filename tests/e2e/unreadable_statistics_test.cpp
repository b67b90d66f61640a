// A statistics source that fails for real, through the installed dbgauge against the
// throwaway server: a database of the test's own has the views script installed and one
// source's value function replaced by one that reads a column the server does not have
// (as a later release that renames a column would). Only that source's statistics fail,
// each with the server's text, and the others are read: check exits 1 and names them,
// browse marks them and exits 0, serve says once when each begins to fail and once when
// it reads again. A pick of a statistic the server does not list names the server's
// version.
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kDatabase = "dbgauge_broken"; // within the 15 characters of an instance name
// The source broken, and how: the server's text names the column. The WAL figures where
// the server has pg_stat_wal (14 on), the archiver's before.
struct BrokenSource {
    const char *function;
    const char *replacement;
};
constexpr BrokenSource kWal = {
    "dbgauge.wal_values()",
    "CREATE OR REPLACE FUNCTION dbgauge.wal_values() RETURNS bigint[] LANGUAGE plpgsql STABLE "
    "AS $fn$ BEGIN RETURN (SELECT ARRAY[s.no_such_column] FROM pg_catalog.pg_stat_wal s); END "
    "$fn$"};
constexpr BrokenSource kArchiver = {
    "dbgauge.archiver_values()",
    "CREATE OR REPLACE FUNCTION dbgauge.archiver_values() RETURNS bigint[] LANGUAGE plpgsql "
    "STABLE AS $fn$ BEGIN RETURN (SELECT ARRAY[s.no_such_column] FROM "
    "pg_catalog.pg_stat_archiver s); END $fn$"};
constexpr const char *kServerText = "column s.no_such_column does not exist";

using Names = std::set<std::string>;

// A session of the admin in a database, for the statements the test runs as it.
class Admin {
public:
    Admin(const pgoci_test::Server &s, const std::string &database) {
        const std::string conninfo = "host=" + s.host + " port=" + s.port + " dbname=" +
                                     database + " user=" + s.adminUser + " password=" +
                                     s.adminPassword;
        conn_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn_) == CONNECTION_OK)
            PQclear(PQexec(conn_, "SET client_min_messages = warning"));
    }
    ~Admin() { PQfinish(conn_); }
    Admin(const Admin &) = delete;
    Admin &operator=(const Admin &) = delete;

    // Runs SQL (several statements): the error text, "" on success. The first column of
    // the last result's rows goes to rows.
    std::string Run(const std::string &sql, std::vector<std::string> *rows = nullptr) {
        if (PQstatus(conn_) != CONNECTION_OK)
            return PQerrorMessage(conn_);
        PGresult *result = PQexec(conn_, sql.c_str());
        std::string error;
        if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        for (int row = 0; rows != nullptr && row < PQntuples(result); ++row)
            rows->push_back(PQgetvalue(result, row, 0));
        PQclear(result);
        return error;
    }

private:
    PGconn *conn_;
};

std::string AdminRun(const pgoci_test::Server &s, const std::string &database,
                     const std::string &sql, std::vector<std::string> *rows = nullptr) {
    return Admin(s, database).Run(sql, rows);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the lines of text that match pattern's first group.
Names Matches(const std::string &text, const std::regex &pattern) {
    Names names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The statistics check names after its "Statistics:" line: "  NAME cannot be read: ..."
// for a text of one, the indented names under "  K cannot be read: ..." for a shared one.
Names CheckNamesUnread(const std::string &out) {
    Names names;
    std::istringstream lines(out.substr(std::min(out.find("Statistics:        "), out.size())));
    std::string line, listed;
    std::getline(lines, line);
    const std::regex alone("^  (.*[^0-9].*) cannot be read: .*$");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (line.rfind("    ", 0) == 0)
            listed += line.substr(4) + " ";
        else if (std::regex_match(line, match, alone))
            names.insert(match[1]);
    }
    for (size_t at = 0; at < listed.size();) {
        const size_t end = std::min(listed.find(", ", at), listed.size());
        std::string name = listed.substr(at, end - at);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty())
            names.insert(name);
        at = end + 2;
    }
    return names;
}

class UnreadableStatistics : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const pgoci_test::Server *s = pgoci_test::server();
        if (s == nullptr)
            return;
        const std::string views = ReadFile(std::string(E2E_PREFIX) +
                                           "/share/dbgauge/sql/dbgauge_views.sql");
        ASSERT_FALSE(views.empty());
        ASSERT_EQ(AdminRun(*s, "postgres",
                           std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)"),
                  "");
        ASSERT_EQ(AdminRun(*s, "postgres", std::string("CREATE DATABASE ") + kDatabase), "");
        ASSERT_EQ(AdminRun(*s, kDatabase, views), "");
        std::vector<std::string> version;
        ASSERT_EQ(AdminRun(*s, kDatabase, "SHOW server_version_num", &version), "");
        ASSERT_EQ(version.size(), 1u);
        const long number = std::stol(version[0]);
        version_ = "PostgreSQL " + std::to_string(number / 10000) + "." +
                   std::to_string(number % 10000);
        broken_source_ = number >= 140000 ? kWal : kArchiver;
        std::vector<std::string> definition;
        ASSERT_EQ(AdminRun(*s, kDatabase,
                           std::string("SELECT pg_catalog.pg_get_functiondef('") +
                               broken_source_.function + "'::regprocedure)",
                           &definition),
                  "");
        ASSERT_EQ(definition.size(), 1u);
        original_ = definition[0];
    }

    void SetUp() override {
        db_ = pgoci_test::server();
        if (db_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        ASSERT_FALSE(original_.empty());
        ASSERT_EQ(AdminRun(*db_, kDatabase, broken_source_.replacement), "");
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
        scenario_.SetEnv("PGPASSFILE", (scenario_.dir() / "no-pgpass").string());
        ReadTruth();
    }

    // What the server itself says, as its administrator: every statistic read alone (one
    // row of V$SYSSTAT reads only its own source), each that fails with the server's text
    // is the broken source's.
    void ReadTruth() {
        Admin admin(*db_, kDatabase);
        std::vector<std::string> numbers, names;
        ASSERT_EQ(admin.Run("SELECT statistic_no FROM dbgauge.\"v$statname\" ORDER BY 1", &numbers),
                  "");
        ASSERT_EQ(admin.Run("SELECT name FROM dbgauge.\"v$statname\" ORDER BY statistic_no", &names),
                  "");
        ASSERT_EQ(numbers.size(), names.size());
        for (size_t i = 0; i < numbers.size(); ++i) {
            const std::string error = admin.Run(
                "SELECT value FROM dbgauge.\"v$sysstat\" WHERE statistic_no = " + numbers[i]);
            if (error.empty())
                readable_.insert(names[i]);
            else if (error.find(kServerText) != std::string::npos)
                broken_.insert(names[i]);
            else
                ADD_FAILURE() << names[i] << " fails otherwise: " << error;
        }
        ASSERT_FALSE(broken_.empty()) << "the broken function feeds no statistic";
        ASSERT_FALSE(readable_.empty());
    }

    e2e::RunResult Dbgauge(const std::string &verb, const std::vector<std::string> &args = {}) {
        std::vector<std::string> all = {verb, "--server", Server(), "--user", db_->monitorUser};
        all.insert(all.end(), args.begin(), args.end());
        return scenario_.Run("dbgauge", all);
    }
    std::string Server() const { return db_->host + ":" + db_->port + "/" + kDatabase; }

    // The server's name and version, the source broken and its function as installed.
    static inline std::string version_;
    static inline BrokenSource broken_source_;
    static inline std::string original_;
    const pgoci_test::Server *db_ = nullptr;
    e2e::Scenario scenario_;
    Names broken_, readable_;
};

TEST_F(UnreadableStatistics, CheckNamesTheBrokenSourcesStatisticsWithTheServersText) {
    const auto check = Dbgauge("check");
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("Server version:    " + version_ + "\n"), std::string::npos)
        << check.out;
    const size_t listed = broken_.size() + readable_.size();
    EXPECT_NE(check.out.find("Statistics:        " + std::to_string(readable_.size()) + " of " +
                             std::to_string(listed) + " read\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(std::string("42703 (ORA-00904): ") + kServerText), std::string::npos)
        << check.out;
    EXPECT_EQ(CheckNamesUnread(check.out), broken_) << check.out;
    EXPECT_EQ(check.out.find(db_->monitorPassword), std::string::npos);
    EXPECT_EQ(check.err.find(db_->monitorPassword), std::string::npos);

    // With the source whole again, every statistic is read.
    ASSERT_EQ(AdminRun(*db_, kDatabase, original_), "");
    const auto whole = Dbgauge("check");
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    EXPECT_NE(whole.out.find("Statistics:        " + std::to_string(listed) + " of " +
                             std::to_string(listed) + " read\n"),
              std::string::npos)
        << whole.out;
}

TEST_F(UnreadableStatistics, BrowseMarksThemAndListsAllTheSame) {
    const auto browse = Dbgauge("browse");
    EXPECT_EQ(browse.exitCode, 0) << browse.out << browse.err;
    EXPECT_EQ(browse.err.find("ORA-"), std::string::npos) << browse.err;
    const std::string sysstat =
        browse.out.substr(0, std::min(browse.out.find("\nV$SESSTAT\n"), browse.out.find("\nCUSTOM\n")));
    ASSERT_NE(sysstat.find("V$SYSSTAT\n"), std::string::npos) << browse.out;
    const std::regex marked("\n    ([^\n]*?)(?:  \\[rate\\])?  \\[cannot be read: 42703 \\(ORA-00904\\): " +
                            std::string(kServerText) + "\\]\n");
    EXPECT_EQ(Matches(sysstat, marked), broken_) << sysstat;
    EXPECT_EQ(std::count(sysstat.begin(), sysstat.end(), '[') -
                  std::count(sysstat.begin(), sysstat.end(), ']'),
              0);
    size_t marks = 0;
    for (size_t at = sysstat.find("[cannot be read"); at != std::string::npos;
         at = sysstat.find("[cannot be read", at + 1))
        ++marks;
    EXPECT_EQ(marks, broken_.size()) << sysstat;

    const auto json = Dbgauge("browse", {"--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err.find("ORA-"), std::string::npos) << json.err;
    const std::regex unreadable(
        "\\{\"name\":\"([^\"]*)\",\"description\":\"[^\"]*\",\"rate\":(?:true|false),"
        "\"unreadable\":\"42703 \\(ORA-00904\\): " + std::string(kServerText) + "\"\\}");
    const std::regex read("\\{\"name\":\"([^\"]*)\",\"description\":\"[^\"]*\",\"rate\":(?:true|false),"
                          "\"unreadable\":null\\}");
    EXPECT_EQ(Matches(json.out, unreadable), broken_) << json.out;
    EXPECT_EQ(Matches(json.out, read), readable_) << json.out;
}

TEST_F(UnreadableStatistics, ServeSaysOnceWhenEachFailsAndOnceWhenItReadsAgain) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool restored = false;
    // Some cycles with the source broken, some with it whole again, then the end.
    scenario_.SignalWhen(
        [&] {
            const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!restored && seconds > 3) {
                restored = true;
                EXPECT_EQ(AdminRun(*db_, kDatabase, original_), "");
            }
            return seconds > 6;
        },
        SIGTERM);
    const auto serve = Dbgauge("serve", {"--listen", "127.0.0.1:0", "--interval", "0.5"});
    EXPECT_EQ(serve.exitCode, 0) << serve.err;
    EXPECT_TRUE(restored);
    const std::string instance = "\\(V\\$SYSSTAT 1/" + std::string(kDatabase) + "\\)";
    const std::regex failing("(?:^|\n)serve: (.*) " + instance +
                             " cannot be read: 42703 \\(ORA-00904\\): " + kServerText + "(?=\n)");
    const std::regex again("(?:^|\n)serve: (.*) " + instance + " reads again(?=\n)");
    EXPECT_EQ(Matches(serve.err, failing), broken_) << serve.err;
    EXPECT_EQ(Matches(serve.err, again), broken_) << serve.err;
    // One line each, not one per cycle.
    size_t lines = 0;
    for (size_t at = serve.err.find("serve: "); at != std::string::npos;
         at = serve.err.find("serve: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2 * broken_.size() + 2) << serve.err; // and the start's and stop's
    EXPECT_EQ(serve.err.find(db_->monitorPassword), std::string::npos);
}

TEST_F(UnreadableStatistics, APickOfAStatisticTheServerDoesNotListNamesItsVersion) {
    const auto watch = Dbgauge("watch", {"--pick", "V$SYSSTAT/no such statistic/1/" +
                                                       std::string(kDatabase),
                                         "--duration", "1"});
    EXPECT_EQ(watch.exitCode, 2) << watch.out << watch.err;
    EXPECT_NE(watch.err.find("\"no such statistic\" is not a statistic of V$SYSSTAT on this "
                             "server (" + version_ + ")"),
              std::string::npos)
        << watch.err;
}

} // namespace
