// Connection test steps: TestMachine on a logon string from the environment, alone, two at
// once and many at once, each with its own error buffer followed by guard bytes.
#include "tests/e2e/probe/steps.h"

#include "oracle/logon_string.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace probe {

namespace {

constexpr const char *kUntouched = "untouched";
constexpr size_t kGuardBytes = 32;

// "rc=R text=[T] guard=ok|overrun"; the text is "untouched" when the call left the buffer
// as it was.
std::string RunTest(const TssExports &tss, int size, const std::string &logon) {
    std::vector<char> text(static_cast<size_t>(size) + kGuardBytes, 'G');
    std::memcpy(text.data(), kUntouched,
                std::min<size_t>(std::strlen(kUntouched) + 1, static_cast<size_t>(size)));
    const int rc = tss.testMachine(0, logon.c_str(), text.data(), size);
    bool guardKept = true;
    for (size_t g = static_cast<size_t>(size); g < text.size(); ++g)
        guardKept = guardKept && text[g] == 'G';
    return "rc=" + std::to_string(rc) + " text=[" +
           std::string(text.data(), strnlen(text.data(), static_cast<size_t>(size))) +
           "] guard=" + (guardKept ? "ok" : "overrun");
}

} // namespace

// test SIZE VAR: TestMachine on the logon string in environment variable VAR with an error
// buffer of SIZE bytes: "test rc=R text=[T] guard=ok|overrun"
void Test(Probe &probe, Cursor &args) {
    const int size = std::stoi(args.Next());
    const std::string logon = Environment(args.Next());
    Print("test " + RunTest(probe.Tss(), size, logon));
}

// test-pair VAR1 VAR2: two TestMachine calls at once on two threads:
// "pair 1 rc=R text=[T] guard=G", "pair 2 rc=R text=[T] guard=G"
void TestPair(Probe &probe, Cursor &args) {
    const TssExports &tss = probe.Tss();
    const std::string logons[2] = {Environment(args.Next()), Environment(args.Next())};
    std::string results[2];
    std::thread first([&] { results[0] = RunTest(tss, 1024, logons[0]); });
    std::thread second([&] { results[1] = RunTest(tss, 1024, logons[1]); });
    first.join();
    second.join();
    Print("pair 1 " + results[0]);
    Print("pair 2 " + results[1]);
}

// test-many N: N TestMachine calls at once, call K on its own thread with server "db",
// user "uK" and password "pw-K": "many echoed=E of N" (calls whose text is "user=uK"),
// then "many other K rc=R text=[T] guard=G" for each other result.
void TestMany(Probe &probe, Cursor &args) {
    const TssExports &tss = probe.Tss();
    const int n = std::stoi(args.Next());
    std::vector<std::string> results(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            const std::string user = "u" + std::to_string(k);
            const std::string password = "pw-" + std::to_string(k);
            results[static_cast<size_t>(k)] =
                RunTest(tss, 1024, LogonStringOf(user, "db", password));
        });
    for (std::thread &thread : threads)
        thread.join();
    int echoed = 0;
    std::vector<std::string> others;
    for (int k = 0; k < n; ++k) {
        const std::string &result = results[static_cast<size_t>(k)];
        if (result == "rc=-1 text=[user=u" + std::to_string(k) + "] guard=ok")
            ++echoed;
        else
            others.push_back("many other " + std::to_string(k) + " " + result);
    }
    Print("many echoed=" + std::to_string(echoed) + " of " + std::to_string(n));
    for (const std::string &line : others)
        Print(line);
}

} // namespace probe
