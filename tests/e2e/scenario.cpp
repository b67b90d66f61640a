// Scenarios of the end-to-end tests: the private copy of the installed prefix, the changes
// a test makes to it, and its programs run in child processes with a time limit.
#include "tests/e2e/scenario.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <chrono>

extern char **environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {
// The file is read as raw bytes; a missing file yields an empty string because the stream simply
// has nothing to give.
std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path FakeClient(const char *variant) { return fs::path(E2E_FAKE_CLIENT_DIR) / variant; }

// Variables of the parent that would change what the library does, or which password
// the database client finds.
bool IsControlled(const std::string &entry) {
    // rfind(name, 0) is a prefix test. Because DBGAUGE_ has no '=', every variable starting with
    // it is dropped, while the others drop only that exact name: PGPASSWORD_X stays.
    for (const char *name :
         {"TAV_PT_TRACE=", "DBGAUGE_", "FAKE_CLIENT_LOG=", "PGPASSWORD=", "PGPASSFILE="}) {
        if (entry.rfind(name, 0) == 0)
            return true;
    }
    return false;
}
} // namespace

Scenario::Scenario() {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created directory's path.
    char pattern[] = "/tmp/dbgauge-e2e-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    prefix_ = dir_ / "prefix";
    // copy_symlinks copies links in the installed prefix as links instead of copying their
    // targets.
    fs::copy(E2E_PREFIX, prefix_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(prefix_ / "etc/registry/HKEY_LOCAL_MACHINE/SOFTWARE/ORACLE");
    UseClient(Client::Full);
    // The fake client writes its log to this file, and ClientLog reads it back.
    env_["FAKE_CLIENT_LOG"] = logFile().string();
    // No listener unless a test makes one: the pipe directory is the scenario's own.
    env_["DBGAUGE_PIPE_DIR"] = dir_.string();
}

Scenario::~Scenario() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(dir_, ignored);
}

void Scenario::UseClient(Client client) {
    const fs::path lib = prefix_ / "lib";
    // Both client names are removed first, so each choice leaves only its own files; removing a
    // file that is not there returns false and does not throw.
    fs::remove(lib / "liboci.so");
    fs::remove(lib / "libociw32.so");
    auto install = [&](const char *variant, const char *name) {
        fs::copy_file(FakeClient(variant) / name, lib / name);
    };
    switch (client) {
    case Client::None:
        break;
    case Client::Full:
        install("full", "liboci.so");
        break;
    case Client::Ociw32Only:
        install("w32", "libociw32.so");
        break;
    case Client::Both:
        install("full", "liboci.so");
        install("w32", "libociw32.so");
        break;
    case Client::MissingEntry:
        install("partial", "liboci.so");
        break;
    case Client::Installed:
        // Taken from the original prefix, because the scenario's own liboci.so was removed above.
        fs::copy_file(fs::path(E2E_PREFIX) / "lib/liboci.so", lib / "liboci.so");
        break;
    }
}

void Scenario::RemoveRegistryKey() { fs::remove_all(prefix_ / "etc/registry/HKEY_LOCAL_MACHINE"); }

void Scenario::RemoveCatalogue() { fs::remove(prefix_ / "dat/pt_mon_dbgauge_msgs.msg"); }

void Scenario::WriteConfig(const std::string &text) {
    // This creates or truncates the file; if the monitors directory is absent, the write fails
    // silently.
    std::ofstream(prefix_ / "dat/monitors/dbgauge.cfg", std::ios::trunc) << text;
}

void Scenario::RemoveConfig() { fs::remove(prefix_ / "dat/monitors/dbgauge.cfg"); }

RunResult Scenario::Run(const std::string &program, const std::vector<std::string> &args) const {
    return RunProgram(prefix_ / "bin" / program, args);
}

std::vector<std::string> Scenario::Environment() const {
    std::vector<std::string> envText;
    // The parent's variables come first, then env_. Because env_ is a map, SetEnv names come out
    // sorted, and a second SetEnv of the same name replaces the first.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (!IsControlled(*entry))
            envText.emplace_back(*entry);
    }
    for (const auto &[name, value] : env_)
        envText.push_back(name + "=" + value);
    return envText;
}

int ExitCodeOf(int waitStatus, bool killed) {
    return killed ? kTimedOut
           : WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus)
                                   : 128 + WTERMSIG(waitStatus);
}

RunResult Scenario::RunProgram(const fs::path &exe, const std::vector<std::string> &args) const {
    // Both files are truncated by each run, so an earlier run's output is gone once the next one
    // starts.
    const fs::path outPath = dir_ / "stdout.txt";
    const fs::path errPath = dir_ / "stderr.txt";

    std::vector<std::string> envText = Environment();
    std::vector<char *> envp;
    for (auto &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText{exe.string()};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + exe.string() + ": " + std::strerror(spawned));
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(timeLimitSeconds_);
    int status = 0;
    bool killed = false;
    RunResult result;
    auto nextAsk = started;
    // WNOHANG with a 5 ms sleep keeps the deadline and signalReady_ checks running; after SIGKILL
    // the loop goes on until the child is reaped.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (!killed && now > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        // signalledAtMs < 0 limits the signal to one send. ready() is asked at most every 100 ms,
        // first at the start, because nextAsk begins at started.
        if (signalReady_ && result.signalledAtMs < 0 && now >= nextAsk) {
            nextAsk = now + std::chrono::milliseconds(100);
            if (signalReady_()) {
                kill(pid, signal_);
                result.signalledAtMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    result.exitCode = ExitCodeOf(status, killed);
    // The files are read only after the child has exited, so they hold all of its output.
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

std::vector<std::string> Scenario::ClientLog() const {
    return LinesStartingWith(ReadAll(logFile()), "");
}

std::vector<std::string> LinesStartingWith(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Empty lines are always skipped, so ClientLog's empty prefix gives every non-empty line.
        if (!line.empty() && line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

} // namespace e2e
