// What the monitor adds to the statistics it reports: the commits, rollbacks, blocks and
// tuples that one logon and one sampling cycle add to the database's own counters
// (pg_stat_database of the monitored database), against the throwaway server of
// DBGAUGE_TEST_PG. Each run initialises the monitor, activates a typical set (the 57
// V$SYSSTAT statistics, 10 V$SESSTAT statistics of one session, one custom statement),
// runs a number of cycles, terminates it (which logs off, so the server writes out the
// session's counters) and reads the counters from a session on another database, whose
// own statements do not count. A run of 1 cycle and a run of 1 + C cycles give the cost
// of a cycle and, by difference, of the logon (with the sampling thread's first cycle,
// which starts with the first activation and samples the measurements activated by then):
//   bench/footprint.sh BUILD_DIR      (docs/performance.md)
//   DBGAUGE_TEST_PG=.../server.env build/stage/bin/bench_footprint [CYCLES [RUNS]]
// Background work on the server (autovacuum) can add to a run; the medians of RUNS runs
// are printed.
#include "include/dbgauge.h"
#include "monitor/module.h"
#include "monitor/sampling_cycle.h"
#include "oracle/logon_string.h"
#include "server_env.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kCounters[] = {"xact_commit",  "xact_rollback", "blks_read",
                                     "blks_hit",     "tup_returned",  "tup_fetched",
                                     "tup_inserted", "tup_updated",   "tup_deleted"};
constexpr int kCounterCount = sizeof kCounters / sizeof kCounters[0];
using Counters = std::vector<double>;

void DBG_STDCALL Discard(ValueRecord, const char *, uintptr_t) {}

// A session on the database "postgres": its statements do not count in the monitored
// database's row.
PGconn *Observer(const pgoci_test::Server &s) {
    const std::string conninfo = "host=" + s.host + " port=" + s.port +
                                 " dbname=postgres user=" + s.adminUser + " password=" +
                                 s.adminPassword + " application_name=bench_footprint";
    PGconn *conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "footprint: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// The server processes of the monitor's sessions (application name "dbgauge").
std::vector<int> MonitorBackends(PGconn *observer) {
    std::vector<int> pids;
    PGresult *r = PQexec(observer, "SELECT pid FROM pg_stat_activity "
                                   "WHERE application_name = 'dbgauge' ORDER BY pid");
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
        pids.push_back(std::atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    return pids;
}

// The monitored database's counters, once the sessions in ended have ended (a session
// writes its counters out when it ends; other tests' monitors may share the server).
bool Read(PGconn *observer, const std::string &database, const std::vector<int> &ended,
          Counters &out) {
    for (int i = 0; i < 200; ++i) {
        const std::vector<int> now = MonitorBackends(observer);
        if (std::none_of(ended.begin(), ended.end(), [&](int pid) {
                return std::find(now.begin(), now.end(), pid) != now.end();
            }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string sql = "SELECT ";
    for (int i = 0; i < kCounterCount; ++i) sql += std::string(i ? ", " : "") + kCounters[i];
    sql += " FROM pg_stat_database WHERE datname = '" + database + "'";
    PGresult *r = PQexec(observer, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    out.clear();
    for (int i = 0; ok && i < kCounterCount; ++i) out.push_back(std::atof(PQgetvalue(r, 0, i)));
    PQclear(r);
    return ok;
}

// One logon and the sampling thread's first cycle, then cycles cycles; the counters' growth.
bool Run(const pgoci_test::Server &s, PGconn *observer, int cycles, int sid, Counters &growth) {
    Counters before, after;
    const std::vector<int> others = MonitorBackends(observer);
    if (!Read(observer, s.database, {}, before)) return false;
    int flag = 0;
    char error[1024];
    if (InitMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) != 0) return false;
    TheModule().config.setSamplingRate(3600); // the thread's first cycle, then nothing
    char logon[kLogonStringMax + 1];
    BuildLogonString(logon, s.monitorUser.c_str(), s.connect.c_str(), s.monitorPassword.c_str());
    std::vector<std::string> statements;
    for (int i = 0; i < 57; ++i)
        statements.push_back("SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = " + std::to_string(i));
    for (int statistic : {0, 2, 4, 7, 8, 19, 44, 45, 46, 47})
        statements.push_back("SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = " +
                             std::to_string(statistic) + " AND SID = " + std::to_string(sid));
    statements.push_back("SELECT 1 FROM DUAL");
    bool ok = true;
    for (size_t i = 0; i < statements.size() && ok; ++i)
        ok = ActivateMeasurement(("1" + statements[i]).c_str(), std::to_string(i).c_str(), logon,
                                 error, sizeof error, &Discard, 0) == 0;
    // Lets the thread's first cycle end before the others, so that it is one cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < cycles && ok; ++i)
        RunSamplingCycle(*TheModule().session, CycleMode::Batched);
    std::vector<int> mine;
    for (int pid : MonitorBackends(observer))
        if (std::find(others.begin(), others.end(), pid) == others.end()) mine.push_back(pid);
    TerminateMonitor();
    if (!ok || !Read(observer, s.database, mine, after)) return false;
    growth.clear();
    for (int i = 0; i < kCounterCount; ++i) growth.push_back(after[i] - before[i]);
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const pgoci_test::Server *s = pgoci_test::server();
    if (!s || cycles < 1 || runs < 1 || cycles > 1000 || runs > 20) {
        std::fprintf(stderr, "usage: DBGAUGE_TEST_PG=SERVER_ENV bench_footprint [CYCLES (1-1000) "
                             "[RUNS (1-20)]]\n");
        return 2;
    }
    PGconn *observer = Observer(*s);
    if (!observer) return 1;
    const int sid = PQbackendPID(observer);
    std::vector<std::vector<double>> once(kCounterCount), many(kCounterCount);
    for (int run = 0; run < runs; ++run) {
        Counters a, b;
        if (!Run(*s, observer, 1, sid, a) || !Run(*s, observer, 1 + cycles, sid, b)) {
            std::fprintf(stderr, "footprint: a run failed\n");
            PQfinish(observer);
            return 1;
        }
        for (int i = 0; i < kCounterCount; ++i) {
            once[i].push_back(a[i]);
            many[i].push_back(b[i]);
        }
    }
    PQfinish(observer);
    std::printf("%-14s %12s %12s %12s\n", "counter", "logon", "per cycle", "run of 1");
    for (int i = 0; i < kCounterCount; ++i) {
        const double perCycle = (Median(many[i]) - Median(once[i])) / cycles;
        std::printf("%-14s %12.1f %12.1f %12.1f\n", kCounters[i], Median(once[i]) - perCycle,
                    perCycle, Median(once[i]));
    }
    std::printf("(68 measurements: 57 V$SYSSTAT, 10 V$SESSTAT of one session, 1 custom; "
                "medians of %d runs of 1 and of %d cycles)\n", runs, 1 + cycles);
    std::printf("logon: the logon and the sampling thread's first cycle\n");
    return 0;
}
