// The per-session statistics view against its earlier definition (sesstat_before.sql), on
// sessions of the test's own in every state the view tells apart: idle, idle in a
// transaction holding locks, idle in an aborted transaction, and active waiting for a lock.
// The rows must be the same for the whole view, for the shared query the monitor sends
// per session and for each one-statistic one-session statement; and a statement reads each
// per-session source at most once, and not at all when it asks for none of its statistics.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "server_env.h"

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Rows = std::vector<std::vector<std::string>>;

Connection connectAs(const pgoci_test::Server &s, bool admin) {
    const std::string conninfo =
        "host=" + s.host + " port=" + s.port + " dbname=" + s.database + " user=" +
        (admin ? s.adminUser : s.monitorUser) + " password=" +
        (admin ? s.adminPassword : s.monitorPassword) + " application_name=sesstat_view_test";
    return Connection(PQconnectdb(conninfo.c_str()), &PQfinish);
}

// The rows of a statement that must succeed, sorted, each as its column texts.
Rows query(PGconn *conn, const std::string &sql) {
    PGresult *r = PQexec(conn, sql.c_str());
    Rows rows;
    const ExecStatusType status = PQresultStatus(r);
    EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        << sql << ": " << PQerrorMessage(conn);
    for (int i = 0; i < PQntuples(r); ++i) {
        rows.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j)
            rows.back().push_back(PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j));
    }
    PQclear(r);
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How often the plan of a statement ran the function scans of fn: the sum of their loops
// in EXPLAIN ANALYZE (0 when the scan is not in the plan or never executed).
int scansOf(PGconn *conn, const std::string &sql, const std::string &fn) {
    int loops = 0;
    for (const auto &row : query(conn, "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) " + sql)) {
        const std::string &line = row[0];
        if (line.find("Function Scan on " + fn + " ") == std::string::npos) continue;
        const size_t at = line.find("loops=");
        if (at != std::string::npos) loops += std::stoi(line.substr(at + 6));
    }
    return loops;
}

class SesstatView : public ::testing::Test {
protected:
    void SetUp() override {
        s = pgoci_test::server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        admin = connectAs(*s, true);
        ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
        query(admin.get(), readFile(SESSTAT_BEFORE_SQL));
        query(admin.get(), "CREATE TABLE IF NOT EXISTS sesstat_view_locked (i int)");
    }
    void TearDown() override {
        for (Connection &c : sessions) c.reset(); // ends the waiting one's wait too
        if (admin) {
            query(admin.get(), "DROP TABLE IF EXISTS sesstat_view_locked");
            query(admin.get(), "DROP SCHEMA IF EXISTS dbgauge_before CASCADE");
        }
    }

    // Opens a session and runs its statements; returns its pid.
    int open(const std::vector<std::string> &statements) {
        sessions.push_back(connectAs(*s, true));
        PGconn *c = sessions.back().get();
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        for (const std::string &sql : statements) PQclear(PQexec(c, sql.c_str()));
        return PQbackendPID(c);
    }

    const pgoci_test::Server *s = nullptr;
    Connection admin{nullptr, &PQfinish};
    std::vector<Connection> sessions;
};

TEST_F(SesstatView, SameRowsAsBeforeAndEachSourceReadOncePerStatement) {
    const int idle = open({"SELECT 1"});
    const int holder = open({"BEGIN", "LOCK TABLE sesstat_view_locked IN ACCESS EXCLUSIVE MODE",
                             "SELECT count(*) FROM pg_class"});
    const int aborted = open({"BEGIN", "SELECT 1/0"});
    // Active and waiting for the holder's lock: sent without waiting for an answer.
    const int waiter = open({});
    ASSERT_EQ(PQsendQuery(sessions.back().get(), "SELECT * FROM sesstat_view_locked"), 1);
    Connection monitor = connectAs(*s, false);
    ASSERT_EQ(PQstatus(monitor.get()), CONNECTION_OK) << PQerrorMessage(monitor.get());
    PGconn *m = monitor.get();
    const int self = PQbackendPID(m);
    const std::string wait = "SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = " +
                             std::to_string(waiter);
    for (int i = 0; i < 600 && query(m, wait) != Rows{{"1"}}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(query(m, wait), Rows{{"1"}}) << "the waiting session never waited";

    std::string sids;
    const std::vector<int> pids = {idle, holder, aborted, waiter, self};
    for (int pid : pids) sids += (sids.empty() ? "" : ", ") + std::to_string(pid);
    // The querying session's own lock counts depend on what the statement reads.
    const std::string others = " AND NOT (sid = " + std::to_string(self) +
                               " AND statistic_no IN (44, 45))";
    std::vector<std::string> cases = {
        "SELECT sid, statistic_no, value FROM %V WHERE sid IN (" + sids + ")" + others,
        "SELECT sid, statistic_no, value FROM %V WHERE sid IN (" + sids +
            ") AND statistic_no IN (0, 1, 2, 19, 44, 45, 46, 47, 53, 56)" + others,
        "SELECT statistic_no, count(*), sum(value) FROM %V WHERE sid <> " +
            std::to_string(self) + " AND sid IN (" + sids + ") GROUP BY statistic_no",
    };
    for (int statistic = 0; statistic < 57; ++statistic)
        for (int pid : pids)
            if (pid != self || (statistic != 44 && statistic != 45))
                cases.push_back("SELECT value FROM %V WHERE statistic_no = " +
                                std::to_string(statistic) + " AND sid = " + std::to_string(pid));
    // Each case runs against both definitions in one transaction: the same sessions, the
    // same now().
    query(m, "BEGIN");
    for (const std::string &c : cases) {
        auto on = [&](const char *view) {
            std::string sql = c;
            sql.replace(sql.find("%V"), 2, view);
            return query(m, sql);
        };
        const Rows before = on("dbgauge_before.\"v$sesstat\"");
        EXPECT_FALSE(before.empty()) << c;
        EXPECT_EQ(on("dbgauge.\"v$sesstat\""), before) << c;
    }
    // The states the view tells apart are all there.
    const Rows sourced = query(m, "SELECT sid, statistic_no, value FROM dbgauge.\"v$sesstat\" "
                                  "WHERE statistic_no IN (45, 46, 47) AND value > 0 AND sid IN (" +
                                      sids + ")");
    const auto has = [&](int pid, int statistic) {
        return std::find(sourced.begin(), sourced.end(),
                         std::vector<std::string>{std::to_string(pid), std::to_string(statistic),
                                                  "1"}) != sourced.end();
    };
    EXPECT_TRUE(has(waiter, 45) && has(waiter, 46) && has(self, 46)) << sourced.size();
    EXPECT_TRUE(has(holder, 47) && has(aborted, 47)) << sourced.size();
    EXPECT_FALSE(has(idle, 46) || has(idle, 47));
    query(m, "COMMIT");

    // Reads: each source once for the shared query, whatever the number of sessions and
    // statistics; a statistic without a per-session source reads only the sessions.
    struct Reads {
        std::string where;
        int activity, locks;
    } reads[] = {
        {"sid IN (" + sids + ") AND statistic_no IN (0, 1, 2, 19, 44, 45, 46, 47, 53, 56)", 1,
         1},
        {"true", 1, 1},
        {"statistic_no = 2 AND sid = " + std::to_string(idle), 1, 0},
        {"statistic_no = 44 AND sid = " + std::to_string(holder), 1, 1},
        {"statistic_no IN (19, 46, 47) AND sid IN (" + sids + ")", 1, 0},
    };
    for (const Reads &r : reads) {
        const std::string sql = "SELECT * FROM dbgauge.\"v$sesstat\" WHERE " + r.where;
        EXPECT_EQ(scansOf(m, sql, "pg_stat_get_activity"), r.activity) << sql;
        EXPECT_EQ(scansOf(m, sql, "pg_lock_status"), r.locks) << sql;
    }
}

} // namespace
