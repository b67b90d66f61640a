// How long TerminateMonitor takes when the sampling thread is inside a statement that would
// hold it for minutes: a statement still running on the server, and a server process that
// was stopped (SIGSTOP) and answers nothing. Each iteration initialises the monitor,
// activates the statement, waits until it runs, and times TerminateMonitor alone. Runs
// in-process from the staged bin directory against the throwaway server of DBGAUGE_TEST_PG:
//   DBGAUGE_TEST_PG=/tmp/pg/server.env build/stage/bin/bench_stop --benchmark_repetitions=5
#include "include/dbgauge.h"
#include "monitor/module.h"
#include "oracle/logon_string.h"
#include "server_env.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void DBG_STDCALL Discard(ValueRecord, const char *, uintptr_t) {}

// The server process running the statement marked with tag, or 0 after about 10 s.
int RunningBackend(const pgoci_test::Server &server, const std::string &tag) {
    PGconn *admin = PQconnectdb(("host=" + server.host + " port=" + server.port + " dbname=" +
                                 server.database + " user=" + server.adminUser + " password=" +
                                 server.adminPassword)
                                    .c_str());
    int pid = 0;
    for (int i = 0; i < 200 && pid == 0 && PQstatus(admin) == CONNECTION_OK; ++i) {
        PGresult *r = PQexec(admin, ("SELECT pid FROM pg_stat_activity WHERE state = 'active' "
                                     "AND query LIKE '%" + tag + "%' AND pid <> pg_backend_pid()")
                                        .c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            pid = std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    PQfinish(admin);
    return pid;
}

void Terminate(benchmark::State &state, bool stopBackend) {
    const pgoci_test::Server *server = pgoci_test::server();
    if (server == nullptr) {
        state.SkipWithError("no server (DBGAUGE_TEST_PG)");
        return;
    }
    setenv("PGOCI_STATEMENT_TIMEOUT", "120", 1);
    char logon[kLogonStringMax + 1];
    BuildLogonString(logon, server->monitorUser.c_str(), server->connect.c_str(),
                     server->monitorPassword.c_str());
    int round = 0;
    for (auto _ : state) {
        int flag = 0;
        char error[1024] = "";
        if (InitMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) != 0) {
            state.SkipWithError(error);
            return;
        }
        const std::string tag = "stop_bench_" + std::to_string(++round);
        const std::string value = "1SELECT 1 FROM pg_sleep(100) /* " + tag + " */";
        if (ActivateMeasurement(value.c_str(), "slow", logon, error, sizeof error, &Discard, 0) !=
            0) {
            state.SkipWithError(error);
            TerminateMonitor();
            return;
        }
        const int backend = RunningBackend(*server, tag);
        if (stopBackend && backend != 0)
            kill(backend, SIGSTOP);
        const auto started = std::chrono::steady_clock::now();
        TerminateMonitor();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (stopBackend && backend != 0) {
            kill(backend, SIGCONT);
        }
    }
    unsetenv("PGOCI_STATEMENT_TIMEOUT");
}

void BM_TerminateDuringLongStatement(benchmark::State &state) { Terminate(state, false); }
void BM_TerminateWithStoppedBackend(benchmark::State &state) { Terminate(state, true); }

BENCHMARK(BM_TerminateDuringLongStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TerminateWithStoppedBackend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
