// The cost of one sampling cycle, side by side with what the same statements cost through
// plain libpq and with a scrape of the postgres exporter, against the throwaway server of
// DBGAUGE_TEST_PG. Every benchmark reports, per cycle, its wall time (the benchmark's real
// time), client_cpu_ms (this process's CPU, or the exporter's for a scrape) and
// server_cpu_ms (the CPU of the server processes that served it, from their schedstat).
// Run it with bench/cycle_bench.sh, which starts the server and the exporter and prints
// the ratios (docs/performance.md).
//
//   Dbgauge/<statements>/<N>         RunSamplingCycle, batched, N measurements
//   DbgaugeOneByOne/<statements>/<N> the same cycle with each statement run alone
//   DbgaugeAnswered/<statements>/<N> the batched cycle on the server's database with
//                                    nothing installed, where the client answers the
//                                    V$ views itself
//   LibpqOneByOne, LibpqPrepared, LibpqPipelined  the same statements through libpq:
//                                    PQexec each; PQexecPrepared each; prepared and sent
//                                    in one pipeline with a sync after each
//   ExporterScrape/one_query         one GET /metrics of the exporter at
//                                    DBGAUGE_BENCH_EXPORTER (host:port) that runs nothing
//                                    but its queries file: all 57 statistics in one query
//   ExporterScrape/default_metrics   the same with the exporter's default metrics on
//                                    (DBGAUGE_BENCH_EXPORTER_DEFAULT)
//   DbgaugeSessions/sessions:S       RunSamplingCycle, batched, against S idle sessions that
//                                    the benchmark opens on the server: 10 V$SESSTAT
//                                    statistics of every session (five of them from the
//                                    per-session sources: activity and locks) and the 57
//                                    V$SYSSTAT statistics, 10 S + 57 measurements; the
//                                    server needs max_connections above S
//
// <statements> is "sysstat" (statistic i % 57 of V$SYSSTAT for measurement i) or "custom"
// (SELECT i). Only the session-scale benchmark keeps idle sessions open while it runs.
#include "include/dbgauge.h"
#include "monitor/module.h"
#include "monitor/sampling_cycle.h"
#include "oracle/logon_string.h"
#include "server_env.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kStatistics = 57;
constexpr int kMaxMeasurements = 10000;
constexpr int kCustomStatements = 1000;

// Failed samples since the start (an error text with the report), so that a cycle that
// fails fast does not pass for a fast one (atomic: the sampling thread reports too).
std::atomic<long> failedSamples{0};
void DBG_STDCALL Discard(ValueRecord, const char *error, uintptr_t) {
    if (error)
        ++failedSamples;
}

enum Kind { kSysstat = 0, kCustom = 1, kSessions = 2 };

// The V$SESSTAT statistics of each session in the session-scale cycle: five without and
// five with a per-session source (connect time, locks held and waiting, active, idle in
// transaction).
constexpr int kSessionStatistics[] = {0, 2, 4, 7, 8, 19, 44, 45, 46, 47};

// The statement of measurement i, as the monitor holds it and as libpq sends it.
std::string MonitorStatement(int kind, int i) {
    return kind == kSysstat
               ? "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = " + std::to_string(i % kStatistics)
               : "SELECT " + std::to_string(i);
}
std::string PlainStatement(int kind, int i) {
    return kind == kSysstat
               ? "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC_no = " + std::to_string(i % kStatistics)
               : "SELECT " + std::to_string(i);
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of a process (all its threads) in ms, from schedstat (nanoseconds).
double ProcessSchedMs(int pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns)
                total += ns / 1e6;
        }
        closedir(dir);
    }
    return total;
}

// An admin connection for finding server processes.
PGconn *AdminConnection() {
    static PGconn *admin = [] {
        const pgoci_test::Server *s = pgoci_test::server();
        const std::string conninfo = "host=" + s->host + " port=" + s->port + " dbname=" +
                                     s->database + " user=" + s->adminUser + " password=" +
                                     s->adminPassword + " application_name=bench_admin";
        return PQconnectdb(conninfo.c_str());
    }();
    return admin;
}

std::vector<int> BackendsOf(const std::string &applicationName) {
    std::vector<int> pids;
    const std::string sql =
        "SELECT pid FROM pg_stat_activity WHERE application_name = '" + applicationName + "'";
    PGresult *r = PQexec(AdminConnection(), sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i)
            pids.push_back(std::atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    return pids;
}

// Idle sessions of the monitoring role, each a libpq connection of its own, for the
// session-scale cycle: as many as the running benchmark asks for, none otherwise, all
// closed at exit.
class IdleSessions {
public:
    ~IdleSessions() { Resize(0); }
    // Opens or closes sessions until there are n; false (with the server's text) when one
    // does not open.
    bool Resize(size_t n, std::string &error) {
        while (sessions_.size() > n) {
            PQfinish(sessions_.back());
            sessions_.pop_back();
            pids_.pop_back();
        }
        const pgoci_test::Server *s = pgoci_test::server();
        while (sessions_.size() < n && s) {
            PGconn *conn = PQconnectdb(
                (pgoci_test::monitorConninfo(*s) + " application_name=bench_idle").c_str());
            if (PQstatus(conn) != CONNECTION_OK) {
                error = PQerrorMessage(conn);
                PQfinish(conn);
                return false;
            }
            sessions_.push_back(conn);
            pids_.push_back(PQbackendPID(conn));
        }
        return sessions_.size() == n;
    }
    void Resize(size_t n) {
        std::string ignored;
        Resize(n, ignored);
    }
    const std::vector<int> &pids() const { return pids_; }

private:
    std::vector<PGconn *> sessions_;
    std::vector<int> pids_;
};

IdleSessions idleSessions;

double ServerCpuMs(const std::vector<int> &pids) {
    double total = 0;
    for (int pid : pids)
        total += ProcessSchedMs(pid);
    return total;
}

// Measures client and server CPU across the timed loop and reports them per iteration.
class CpuMeter {
public:
    CpuMeter(std::vector<int> serverPids, int clientPid = 0)
        : serverPids_(std::move(serverPids)), clientPid_(clientPid) {}
    void Start() {
        client_ = ClientMs();
        server_ = ServerCpuMs(serverPids_);
    }
    void Stop(benchmark::State &state) {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["client_cpu_ms"] = (ClientMs() - client_) / iterations;
        state.counters["server_cpu_ms"] = (ServerCpuMs(serverPids_) - server_) / iterations;
    }

private:
    double ClientMs() const { return clientPid_ ? ProcessSchedMs(clientPid_) : ProcessCpuMs(); }
    std::vector<int> serverPids_;
    int clientPid_;
    double client_ = 0, server_ = 0;
};

// The monitor with exactly the measurements a benchmark samples: initialised afresh
// (empty tables, one new session) whenever they change (for the session scale, also when
// the idle sessions were opened again).
struct Monitor {
    bool ok = false;
    bool initialised = false;
    std::vector<std::string> sampled;
    std::string sampledOn; // the connect string

    ~Monitor() { Stop(); }
    void Stop() {
        if (initialised)
            TerminateMonitor();
        initialised = ok = false;
        sampled.clear();
        sampledOn.clear();
    }
    // On the database with the views installed, or with answered on the one without.
    bool Start(int kind, int count, bool answered = false) {
        const pgoci_test::Server *server = pgoci_test::server();
        if (!server)
            return false;
        const std::string &connect = answered ? server->bareConnect : server->connect;
        std::vector<std::string> statements = Statements(kind, count);
        if (ok && statements == sampled && connect == sampledOn)
            return true;
        Stop();
        if (connect.empty())
            return false;
        int flag = 0;
        char error[1024];
        if (InitMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) != 0)
            return false;
        initialised = true;
        // The thread's first cycle runs at once; then it stays out of the way.
        TheModule().config.setSamplingRate(3600);
        char logon[kLogonStringMax + 1];
        BuildLogonString(logon, server->monitorUser.c_str(), connect.c_str(),
                         server->monitorPassword.c_str());
        for (size_t i = 0; i < statements.size(); ++i) {
            const std::string name = std::to_string(i);
            if (ActivateMeasurement(("1" + statements[i]).c_str(), name.c_str(), logon, error,
                                    sizeof error, &Discard, 0) != 0)
                return false;
        }
        sampled = std::move(statements);
        sampledOn = connect;
        ok = true;
        return true;
    }

    // The statements of a benchmark: count of the kind, or for the session scale the
    // V$SYSSTAT statistics and the statistics of each of the sessions open.
    static std::vector<std::string> Statements(int kind, int count) {
        std::vector<std::string> statements;
        if (kind != kSessions) {
            for (int i = 0; i < count; ++i)
                statements.push_back(MonitorStatement(kind, i));
            return statements;
        }
        for (int i = 0; i < kStatistics; ++i)
            statements.push_back(MonitorStatement(kSysstat, i));
        for (int pid : idleSessions.pids())
            for (int statistic : kSessionStatistics)
                statements.push_back("SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = " +
                                     std::to_string(statistic) + " AND SID = " +
                                     std::to_string(pid));
        return statements;
    }
};

Monitor monitor;

void Cycle(benchmark::State &state, CycleMode mode, int kind, int count,
           bool answered = false) {
    if (!monitor.Start(kind, count, answered)) {
        state.SkipWithError("no server (DBGAUGE_TEST_PG) or activation failed");
        return;
    }
    // A first cycle prepares the statements.
    RunSamplingCycle(*TheModule().session, mode);
    CpuMeter meter(BackendsOf("dbgauge"));
    const long failedBefore = failedSamples;
    meter.Start();
    for (auto _ : state)
        RunSamplingCycle(*TheModule().session, mode);
    meter.Stop(state);
    state.counters["failed_samples"] =
        static_cast<double>(failedSamples - failedBefore) / static_cast<double>(state.iterations());
    const size_t measurements = Monitor::Statements(kind, count).size();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(measurements));
    state.counters["measurements"] = static_cast<double>(measurements);
    state.counters["server_us_per_measurement"] =
        state.counters["server_cpu_ms"] * 1000.0 / static_cast<double>(measurements);
}

void Dbgauge(benchmark::State &state) {
    idleSessions.Resize(0);
    Cycle(state, CycleMode::Batched, static_cast<int>(state.range(0)),
          static_cast<int>(state.range(1)));
}
void DbgaugeAnswered(benchmark::State &state) {
    idleSessions.Resize(0);
    Cycle(state, CycleMode::Batched, static_cast<int>(state.range(0)),
          static_cast<int>(state.range(1)), true);
}
void DbgaugeOneByOne(benchmark::State &state) {
    idleSessions.Resize(0);
    Cycle(state, CycleMode::OneByOne, static_cast<int>(state.range(0)),
          static_cast<int>(state.range(1)));
}

void DbgaugeSessions(benchmark::State &state) {
    const int sessions = static_cast<int>(state.range(0));
    std::string error;
    if (!idleSessions.Resize(static_cast<size_t>(sessions), error)) {
        idleSessions.Resize(0);
        state.SkipWithError(("opening the idle sessions failed (max_connections too low?): " +
                             error).c_str());
        return;
    }
    Cycle(state, CycleMode::Batched, kSessions, sessions);
}

// A libpq connection of the monitoring role with the monitor's search path.
struct Plain {
    PGconn *conn = nullptr;
    Plain() {
        const pgoci_test::Server *s = pgoci_test::server();
        if (!s)
            return;
        conn = PQconnectdb((pgoci_test::monitorConninfo(*s) + " application_name=bench_libpq").c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            PQfinish(conn);
            conn = nullptr;
            return;
        }
        PQclear(PQexec(conn, "SET search_path = \"$user\", dbgauge, public"));
    }
    ~Plain() { PQfinish(conn); }
};

enum class LibpqWay { OneByOne, Prepared, Pipelined };

bool Check(PGresult *r, benchmark::State &state) {
    const bool good = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    if (good)
        benchmark::DoNotOptimize(std::strtod(PQgetvalue(r, 0, 0), nullptr));
    else
        state.SkipWithError("a statement failed");
    PQclear(r);
    return good;
}

void Libpq(benchmark::State &state, LibpqWay way) {
    idleSessions.Resize(0);
    const int kind = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Plain plain;
    if (!plain.conn) {
        state.SkipWithError("no server (DBGAUGE_TEST_PG)");
        return;
    }
    PGconn *conn = plain.conn;
    std::vector<std::string> texts, names;
    for (int i = 0; i < count; ++i) {
        texts.push_back(PlainStatement(kind, i));
        names.push_back("s" + std::to_string(i));
        if (way != LibpqWay::OneByOne)
            PQclear(PQprepare(conn, names.back().c_str(), texts.back().c_str(), 0, nullptr));
    }
    CpuMeter meter({PQbackendPID(conn)});
    meter.Start();
    for (auto _ : state) {
        if (way == LibpqWay::OneByOne) {
            for (const std::string &text : texts)
                if (!Check(PQexec(conn, text.c_str()), state))
                    return;
        } else if (way == LibpqWay::Prepared) {
            for (const std::string &name : names)
                if (!Check(PQexecPrepared(conn, name.c_str(), 0, nullptr, nullptr, nullptr, 0), state))
                    return;
        } else {
            PQenterPipelineMode(conn);
            for (const std::string &name : names) {
                PQsendQueryPrepared(conn, name.c_str(), 0, nullptr, nullptr, nullptr, 0);
                PQpipelineSync(conn);
            }
            for (int i = 0; i < count; ++i) {
                if (!Check(PQgetResult(conn), state))
                    return;
                PQgetResult(conn); // the end of the statement's results
                PQclear(PQgetResult(conn)); // its sync
            }
            PQexitPipelineMode(conn);
        }
    }
    meter.Stop(state);
    state.SetItemsProcessed(state.iterations() * count);
}

void LibpqOneByOne(benchmark::State &state) { Libpq(state, LibpqWay::OneByOne); }
void LibpqPrepared(benchmark::State &state) { Libpq(state, LibpqWay::Prepared); }
void LibpqPipelined(benchmark::State &state) { Libpq(state, LibpqWay::Pipelined); }

// One GET of the exporter's metrics over a new loopback connection; false on failure.
bool Scrape(const std::string &host, int port, size_t &bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const std::string request =
        "GET /metrics HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    ok = ok && write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    std::string response;
    char buffer[65536];
    ssize_t n;
    while (ok && (n = read(fd, buffer, sizeof buffer)) > 0)
        response.append(buffer, static_cast<size_t>(n));
    close(fd);
    bytes = response.size();
    return ok && response.rfind("HTTP/1.0 200", 0) == 0 &&
           response.find("dbgauge_sysstat_value") != std::string::npos;
}

// variable names the exporter's address (host:port); variable + "_PID" its process;
// application is its application_name on the server.
void ExporterScrape(benchmark::State &state, const char *variable, const char *application) {
    idleSessions.Resize(0);
    const char *target = std::getenv(variable);
    const char *pidText = std::getenv((std::string(variable) + "_PID").c_str());
    if (!target || !pidText) {
        state.SkipWithError("the exporter's address and process are not set (bench/cycle_bench.sh)");
        return;
    }
    const std::string where = target;
    const std::string host = where.substr(0, where.find(':'));
    const int port = std::atoi(where.substr(where.find(':') + 1).c_str());
    size_t bytes = 0;
    if (!Scrape(host, port, bytes)) { // also opens the exporter's database connection
        state.SkipWithError("the exporter did not answer with the statistics");
        return;
    }
    CpuMeter meter(BackendsOf(application), std::atoi(pidText));
    meter.Start();
    for (auto _ : state)
        if (!Scrape(host, port, bytes)) {
            state.SkipWithError("a scrape failed");
            return;
        }
    meter.Stop(state);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void Sizes(benchmark::internal::Benchmark *b, bool large) {
    for (int n : {1, 57, 1000})
        b->Args({kSysstat, n});
    if (large)
        b->Args({kSysstat, kMaxMeasurements});
    b->Args({kCustom, kCustomStatements});
    b->ArgNames({"custom", "n"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(Dbgauge)->Apply([](auto *b) { Sizes(b, true); });
BENCHMARK(DbgaugeSessions)
    ->ArgName("sessions")
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DbgaugeOneByOne)->Apply([](auto *b) { Sizes(b, false); });
BENCHMARK(DbgaugeAnswered)->Apply([](auto *b) { Sizes(b, false); });
BENCHMARK(LibpqOneByOne)->Apply([](auto *b) { Sizes(b, true); });
BENCHMARK(LibpqPrepared)->Apply([](auto *b) { Sizes(b, true); });
BENCHMARK(LibpqPipelined)->Apply([](auto *b) { Sizes(b, true); });
BENCHMARK_CAPTURE(ExporterScrape, one_query, "DBGAUGE_BENCH_EXPORTER", "bench_exporter")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ExporterScrape, default_metrics, "DBGAUGE_BENCH_EXPORTER_DEFAULT",
                  "bench_exporter_default")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    monitor.Stop();
    idleSessions.Resize(0);
    return 0;
}
