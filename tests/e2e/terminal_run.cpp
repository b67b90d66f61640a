// Programs of a scenario run on a pseudo-terminal: the child on its controlling terminal,
// what it writes captured, prompts answered as a person types.
#include "tests/e2e/terminal_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace e2e {

// Follows the same flow as RunAnsweringPrompt with three differences: the terminal size comes from
// Terminal, an inherited TERM is kept, and poll failures and read EINTR are retried instead of
// ending the loop.
RunResult RunInTerminal(const Scenario &scenario, const std::string &program,
                        const std::vector<std::string> &args, const Terminal &terminal) {
    const std::string exe = (scenario.prefix() / "bin" / program).string();
    std::vector<std::string> argText{exe};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<std::string> envText = scenario.Environment();
    // TERM=xterm is added only when the environment holds no TERM entry at all.
    if (std::none_of(envText.begin(), envText.end(),
                     [](const std::string &entry) { return entry.rfind("TERM=", 0) == 0; }))
        envText.push_back("TERM=xterm");
    std::vector<char *> argv, envp;
    for (auto &arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_col = terminal.columns;
    size.ws_row = terminal.rows;
    int master = -1;
    // The child's terminal has the given columns and rows from its start, before the program can
    // query them.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
    if (pid == 0) {
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }

    RunResult result;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(terminal.timeLimitSeconds);
    const std::string &prompt = terminal.prompt;
    bool answered = false, killed = false;
    for (;;) {
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        pollfd ready{master, POLLIN, 0};
        // Timeouts and poll failures both go round again, so the deadline check runs on every
        // pass; after the kill, only a read reporting the closed side ends the loop.
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        // A read of 0 also ends the loop, and so does any error except EINTR.
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break; // EIO: every descriptor of the terminal's other side is closed
        }
        result.out.append(buffer, static_cast<size_t>(got));
        // Matching the end of the accumulated output finds a prompt split across reads; answered
        // limits typing to once.
        if (!answered && !prompt.empty() && result.out.size() >= prompt.size() &&
            result.out.compare(result.out.size() - prompt.size(), prompt.size(), prompt) == 0) {
            const std::string typed = terminal.answer + "\n";
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                break;
            answered = true;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    // kTimedOut replaces the status whenever the kill was sent, even if the program exited on its
    // own just before.
    result.exitCode = ExitCodeOf(status, killed);
    return result;
}

} // namespace e2e
