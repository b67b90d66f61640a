// One end-to-end scenario: a private copy of the installed prefix that a test changes
// (client library, catalogue, registry key, configuration) before it runs a program of
// the copy in a fresh child process.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1; // kTimedOut when the program was killed at the time limit
    std::string out;
    std::string err;
    long long elapsedMs = 0;
};

inline constexpr int kTimedOut = -2;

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
    // The same for a program anywhere.
    RunResult RunProgram(const std::filesystem::path &exe, const std::vector<std::string> &args) const;
    RunResult Probe(const std::vector<std::string> &steps) const { return Run("dbgauge_probe", steps); }

    // The environment a program of Run gets: this process's, without the variables that
    // would change the library or the password the client finds, plus SetEnv's.
    std::vector<std::string> Environment() const;

    // The lines of the fake client's log ("<variant> opinit <mode>").
    std::vector<std::string> ClientLog() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path prefix_;
    std::map<std::string, std::string> env_;
    int timeLimitSeconds_ = 120;
};

// Lines of text beginning with prefix.
std::vector<std::string> LinesStartingWith(const std::string &text, const std::string &prefix);

} // namespace e2e
