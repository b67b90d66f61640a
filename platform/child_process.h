// A child program started and waited for with a time limit: posix_spawn on POSIX
// systems (posix/child_process.cpp), CreateProcessA on Windows (win32/child_process.cpp).
//
// The child inherits no descriptor or handle of this process. On POSIX systems its
// standard input, output and error are /dev/null, its signal mask is empty and every
// signal has its default action; on Windows its window is hidden (STARTF_USESHOWWINDOW
// with SW_HIDE) and it shares this process's console, if any. It gets this process's
// environment and current directory.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class ChildWait { Exited, TimedOut, Failed };

class ChildProcess {
public:
    ChildProcess() = default;
    // A child that is still running is killed and reaped: none outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts the program at path (no search) with argv (argv[0] included). On failure
    // returns false with error holding the system's reason; nothing is left running.
    bool Start(const std::string &path, const std::vector<std::string> &argv, std::string &error);

    // Waits at most limit for the child to end. Exited: it ended and has been reaped;
    // exitCode is its exit status, or 128 + the signal that ended it. TimedOut: it still
    // runs. Failed: it cannot be waited for (for example the host reaps every child
    // itself); error says why, and the child counts as gone.
    ChildWait Wait(std::chrono::milliseconds limit, int &exitCode, std::string &error);

    // Ends the child with SIGKILL and reaps it.
    void Kill();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    // Windows: the handle of the running child's process.
    [[maybe_unused]] void *process_ = nullptr;
};

} // namespace platform
