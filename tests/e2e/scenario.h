// One end-to-end scenario: a private copy of the installed prefix that a test changes
// (client library, catalogue, registry key, configuration) before it runs a program of
// the copy in a fresh child process.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1; // kTimedOut when the program was killed at the time limit
    std::string out;
    std::string err;
    long long elapsedMs = 0;
    long long signalledAtMs = -1; // when SignalWhen's signal was sent; -1 when it was not
};

inline constexpr int kTimedOut = -2;

// The exit code of a child from its wait status: kTimedOut when it was killed at its time
// limit, 128 + the signal when a signal ended it.
int ExitCodeOf(int waitStatus, bool killed);

// Installed: the real database client of the installed prefix (for tests against a server).
enum class Client { None, Full, Ociw32Only, Both, MissingEntry, Installed };

class Scenario {
public:
    // Copies the installed prefix; by default the copy has the full fake client as
    // liboci.so and the registry key.
    Scenario();
    ~Scenario();

    // The scenario's own temporary directory; the prefix is its "prefix" subdirectory.
    const std::filesystem::path &dir() const { return dir_; }
    const std::filesystem::path &prefix() const { return prefix_; }
    std::filesystem::path logFile() const { return dir_ / "client.log"; }

    void UseClient(Client client);
    void RemoveRegistryKey();
    void RemoveCatalogue();
    void WriteConfig(const std::string &text);
    void RemoveConfig();
    void SetEnv(const std::string &name, const std::string &value) { env_[name] = value; }

    // Runs P/bin/<program> with args; stdin is closed, stdout and stderr are captured. A
    // program still running after the time limit (120 s unless set) is killed: a hang
    // fails its test instead of holding the whole run.
    RunResult Run(const std::string &program, const std::vector<std::string> &args) const;
    void SetTimeLimit(int seconds) { timeLimitSeconds_ = seconds; }
    // While a program of a later Run runs, ready() is asked every 100 ms; the first time it
    // answers true, signal is sent to the program once (as a person's Ctrl-C would be).
    void SignalWhen(std::function<bool()> ready, int signal) {
        signalReady_ = std::move(ready);
        signal_ = signal;
    }
    // The same for a program anywhere.
    RunResult RunProgram(const std::filesystem::path &exe, const std::vector<std::string> &args) const;
    RunResult Probe(const std::vector<std::string> &steps) const { return Run("dbgauge_probe", steps); }
    // The environment that Run gives a program: the parent's, without the variables that
    // would change what the library does or which password it finds, plus SetEnv's.
    std::vector<std::string> Environment() const;

    // The lines of the fake client's log ("<variant> opinit <mode>").
    std::vector<std::string> ClientLog() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path prefix_;
    std::map<std::string, std::string> env_;
    int timeLimitSeconds_ = 120;
    std::function<bool()> signalReady_;
    int signal_ = 0;
};

// Lines of text beginning with prefix.
std::vector<std::string> LinesStartingWith(const std::string &text, const std::string &prefix);

} // namespace e2e
