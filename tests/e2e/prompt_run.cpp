/*
 * Starts a scenario's program on a new pseudo-terminal with forkpty and reads the master side in
 * 100 ms polls, appending every byte to the result until a read returns zero or fails. The first
 * time the collected output ends with the prompt, it writes the answer and a line feed, and it
 * never answers again. Once the deadline passes it sends SIGKILL and keeps reading until the
 * terminal closes. The exit code follows the same mapping as ExitCodeOf, with kTimedOut once the
 * kill was sent.
 */
#include "tests/e2e/prompt_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace e2e {

RunResult RunAnsweringPrompt(const Scenario &scenario, const std::string &program,
                        const std::vector<std::string> &args, const std::string &prompt,
                        const std::string &answer, int timeLimitSeconds) {
    const std::string exe = (scenario.prefix() / "bin" / program).string();
    std::vector<std::string> argText{exe};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = scenario.Environment();
    // Appended without checking for an inherited TERM, unlike RunInTerminal.
    envText.push_back("TERM=xterm");
    std::vector<char *> envp;
    for (auto &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        execve(exe.c_str(), argv.data(), envp.data());
        // _exit rather than exit, so the forked copy runs no atexit handlers and flushes no stdio
        // buffers; 127 marks a failed execve.
        _exit(127);
    }
    RunResult result;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(timeLimitSeconds);
    bool answered = false, killed = false;
    for (;;) {
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        pollfd ready{master, POLLIN, 0};
        // A poll error other than EINTR ends the loop; on a timeout revents stays 0 and the loop
        // goes round to check the deadline again.
        if (poll(&ready, 1, 100) < 0 && errno != EINTR)
            break;
        if (ready.revents == 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO: the program and every holder of the terminal are gone
        result.out.append(buffer, static_cast<size_t>(got));
        // The prompt is compared with the end of all the output so far, so it still matches when
        // it arrives split across reads; a 10-byte prompt matches once the last 10 bytes equal it.
        if (!answered && !prompt.empty() && result.out.size() >= prompt.size() &&
            result.out.compare(result.out.size() - prompt.size(), prompt.size(), prompt) == 0) {
            const std::string typed = answer + "\n";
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
    result.exitCode = killed ? kTimedOut
                      : WIFEXITED(status) ? WEXITSTATUS(status)
                                          : 128 + WTERMSIG(status);
    return result;
}

} // namespace e2e
