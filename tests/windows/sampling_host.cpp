// A minimal Windows host, run under Wine against the throwaway server: loads dbgauge.dll
// by its path, starts the monitor, activates one V$SYSSTAT measurement, waits for values
// from the sampling thread, then stops the monitor and unloads the DLL, timing the stop.
// The logon comes from the environment that scripts/pg_start.sh describes
// (DBGAUGE_PG_CONNECT, DBGAUGE_PG_MONITOR_USER, DBGAUGE_PG_MONITOR_PASSWORD), never from
// the command line; DBGAUGE_SAMPLING_RATE=1 makes the cycles a second apart. Exit status
// 0 only when values arrived without an error and the monitor stopped within the limit.
//
//   sampling_host.exe PATH\dbgauge.dll [VALUES] [--exit-without-terminate | --free-without-terminate]
//
// With --exit-without-terminate the host returns from main once the values have come,
// with the monitor still sampling, as a host that forgets TerminateMonitor does; with
// --free-without-terminate it unloads the DLL first (FreeLibrary) and then returns. The
// process must still end promptly: the host prints "last call at MS" (milliseconds of
// the system clock since 1970) just before its last call, for the caller to measure how
// long the process took to end after it.
#include "include/dbgauge.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr auto kValueWait = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(2);

std::atomic<int> valuesReceived{0};
std::atomic<int> errorsReceived{0};

void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t) {
    if (errorText != nullptr && *errorText != '\0') {
        std::printf("error: %s\n", errorText);
        ++errorsReceived;
        return;
    }
    std::printf("value: kind %d, %.0f at %d.%06d\n", record.kind, record.u.value,
                record.seconds, record.microseconds);
    ++valuesReceived;
}

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "sampling_host: %s is not set (see scripts/pg_start.sh)\n", name);
        std::exit(2);
    }
    return value;
}

// The logon string of the tss_-style parameters: "key=LENGTH value " for each field.
std::string LogonText(const std::string &server, const std::string &user,
                      const std::string &password) {
    std::string text;
    for (const auto &[key, value] :
         {std::pair<const char *, std::string>{"srvname=", server}, {"usrname=", user},
          {"passwd=", password}, {"LogonExtra1=", ""}, {"LogonExtra2=", ""},
          {"LogonExtra3=", ""}})
        text += key + std::to_string(value.size()) + " " + value + " ";
    return text;
}

long long SystemClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

template <typename Function> Function Export(HMODULE library, const char *name) {
    auto address = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    if (address == nullptr) {
        std::fprintf(stderr, "sampling_host: the DLL does not export %s\n", name);
        std::exit(1);
    }
    return address;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sampling_host PATH\\dbgauge.dll [VALUES] "
                             "[--exit-without-terminate | --free-without-terminate]\n");
        return 2;
    }
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string ending = argc > 3 ? argv[3] : "";
    if (!ending.empty() && ending != "--exit-without-terminate" &&
        ending != "--free-without-terminate") {
        std::fprintf(stderr, "sampling_host: unknown option %s\n", ending.c_str());
        return 2;
    }
    const std::string logon = LogonText(Environment("DBGAUGE_PG_CONNECT"),
                                        Environment("DBGAUGE_PG_MONITOR_USER"),
                                        Environment("DBGAUGE_PG_MONITOR_PASSWORD"));
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::fprintf(stderr, "sampling_host: cannot load %s (error %lu)\n", argv[1],
                     GetLastError());
        return 1;
    }
    auto initMonitor = Export<InitMonitorFn>(library, "InitMonitor");
    auto activate = Export<ActivateMeasurementFn>(library, "ActivateMeasurement");
    auto terminateMonitor = Export<TerminateMonitorFn>(library, "TerminateMonitor");

    int flag = 0;
    char error[1024] = "";
    if (initMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) != 0) {
        std::fprintf(stderr, "sampling_host: InitMonitor failed: %s\n", error);
        return 1;
    }
    if (activate("1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0", "sysstat 0",
                 logon.c_str(), error, sizeof error, &OnValue, 0) != 0) {
        std::fprintf(stderr, "sampling_host: ActivateMeasurement failed: %s\n", error);
        terminateMonitor();
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kValueWait;
    while (valuesReceived < wanted && errorsReceived == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    if (!ending.empty()) {
        const bool unload = ending == "--free-without-terminate";
        std::printf("%d values, %d errors, %s without TerminateMonitor\n",
                    valuesReceived.load(), errorsReceived.load(),
                    unload ? "unloading the DLL and leaving" : "leaving");
        std::printf("last call at %lld\n", SystemClockMs());
        std::fflush(stdout);
        if (unload)
            FreeLibrary(library);
        return valuesReceived >= wanted && errorsReceived == 0 ? 0 : 1;
    }
    const auto stopStart = std::chrono::steady_clock::now();
    terminateMonitor();
    const auto stopped = std::chrono::steady_clock::now() - stopStart;
    FreeLibrary(library);
    const long long stopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(stopped).count();
    std::printf("%d values, %d errors, TerminateMonitor took %lld ms\n", valuesReceived.load(),
                errorsReceived.load(), stopMs);
    return valuesReceived >= wanted && errorsReceived == 0 && stopped < kStopLimit ? 0 : 1;
}
