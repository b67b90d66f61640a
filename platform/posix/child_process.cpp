// The child process of platform/child_process.h on POSIX systems: posix_spawn, and waits
// through a process descriptor.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

extern char **environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a child is looked at when the system cannot signal its end through a
// descriptor.
constexpr std::chrono::milliseconds kPollInterval{10};

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A descriptor that becomes readable when the process ends, or -1 when the system has
// none to give.
int ProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string &path, const std::vector<std::string> &argv,
                         std::string &error) {
    if (pid_ > 0) {
        error = "a child is already running";
        return false;
    }
    FileActions actions;
    // Standard descriptors lead nowhere, and nothing else of this process is inherited.
    int failed = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    if (failed == 0)
        failed = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    // Signals the host blocks or ignores are not passed on.
    SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (failed == 0)
        failed = posix_spawnattr_setsigmask(attributes.get(), &none);
    if (failed == 0)
        failed = posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (failed == 0)
        failed = posix_spawnattr_setflags(attributes.get(),
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = -1;
    if (failed == 0)
        failed = posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(),
                             arguments.data(), environ);
    if (failed != 0) {
        error = path + ": " + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    return true;
}

ChildWait ChildProcess::Wait(std::chrono::milliseconds limit, int &exitCode, std::string &error) {
    if (pid_ <= 0) {
        error = "no child is running";
        return ChildWait::Failed;
    }
    const Clock::time_point deadline = Clock::now() + limit;
    const int descriptor = ProcessDescriptor(pid_);
    ChildWait outcome = ChildWait::TimedOut;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            exitCode = ExitCodeOf(status);
            outcome = ChildWait::Exited;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            error = std::string("waitpid: ") + std::strerror(errno);
            outcome = ChildWait::Failed;
            break;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        if (descriptor >= 0) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            pollfd ready{descriptor, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(ms < INT_MAX ? ms : INT_MAX));
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kPollInterval));
        }
    }
    if (descriptor >= 0)
        close(descriptor);
    // An ended child is reaped; one that cannot be waited for may already be another
    // process's id, so it is never signalled.
    if (outcome != ChildWait::TimedOut)
        pid_ = -1;
    return outcome;
}

void ChildProcess::Kill() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace platform
