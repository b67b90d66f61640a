// The library's ABI suite as a Windows host, run under Wine against the throwaway server:
// loads dbgauge.dll by its path, binds every export through the NAMEFn types of
// include/dbgauge.h and runs the cases of the *_cases.cpp tables in order, each printing
// one line ("ok NAME (MS ms)" or "FAIL NAME: what was wrong"). The logon comes from the
// environment of scripts/pg_start.sh; DBGAUGE_SAMPLING_RATE=1 makes sampling cycles a
// second apart. Exit status 0 only when every case passed.
//
//   abi_suite.exe PATH\dbgauge.dll [NAME-PART]
//
// With NAME-PART only the cases whose names contain it run.
#include "tests/windows/abi_suite.h"

#include <chrono>
#include <cstdio>

namespace {

std::vector<abi::Case> AllCases() {
    std::vector<abi::Case> cases;
    for (auto table : {abi::LifecycleCases, abi::BrowseCases, abi::SamplingCases,
                       abi::DocumentCases, abi::ConnectionTestCases, abi::ExceptionCases,
                       abi::ClientCancelCases}) {
        const std::vector<abi::Case> part = table();
        cases.insert(cases.end(), part.begin(), part.end());
    }
    return cases;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: abi_suite PATH\\dbgauge.dll [NAME-PART]\n");
        return 2;
    }
    const std::string only = argc > 2 ? argv[2] : "";
    abi::Logon logon;
    abi::Library library;
    std::string error;
    if (!abi::ReadLogon(logon, error) || !abi::LoadLibraryExports(argv[1], library, error)) {
        std::fprintf(stderr, "abi_suite: %s\n", error.c_str());
        return 2;
    }
    const abi::Context context{library, logon};
    int run = 0, failed = 0;
    for (const abi::Case &c : AllCases()) {
        if (std::string(c.name).find(only) == std::string::npos)
            continue;
        ++run;
        abi::Check check;
        const auto start = std::chrono::steady_clock::now();
        c.run(context, check);
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (check.failures().empty()) {
            std::printf("ok %s (%lld ms)\n", c.name, ms);
        } else {
            ++failed;
            std::string text;
            for (const std::string &failure : check.failures())
                text += (text.empty() ? "" : "; ") + failure;
            std::printf("FAIL %s: %s\n", c.name, text.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d cases, %d failed\n", run, failed);
    return run > 0 && failed == 0 ? 0 : 1;
}
