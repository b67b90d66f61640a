// Child processes as the connection test starts them: exit codes, the time limit and the
// kill, nothing inherited from the parent, and no child left behind.
#include "platform/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::ChildWait;

bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

int RunShell(const std::string &script, std::chrono::milliseconds limit, ChildWait &outcome) {
    ChildProcess child;
    std::string error;
    EXPECT_TRUE(child.Start("/bin/sh", {"sh", "-c", script}, error)) << error;
    int code = -1;
    outcome = child.Wait(limit, code, error);
    return code;
}

TEST(ChildProcess, ExitCodesAndSignals) {
    struct Case {
        std::string script;
        int code;
    };
    const std::vector<Case> cases = {
        {"exit 0", 0}, {"exit 1", 1}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ChildWait outcome;
        EXPECT_EQ(RunShell(c.script, 10s, outcome), c.code);
        EXPECT_EQ(outcome, ChildWait::Exited);
    }
}

TEST(ChildProcess, InheritsNoDescriptorNoIgnoredSignalAndNoBlockedOne) {
    // A descriptor the parent leaves open across exec, on a number the shell never uses.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 57), 57);
    close(fd);
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &saved);
    sigset_t blocked, savedMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);

    ChildWait outcome;
    EXPECT_EQ(RunShell("test -e /proc/self/fd/57 && exit 3; exit 0", 10s, outcome), 0);
    EXPECT_EQ(RunShell("test -t 0 || test -t 1 || test -t 2 && exit 3; "
                       "test \"$(readlink /proc/self/fd/0)\" = /dev/null || exit 4",
                       10s, outcome),
              0);
    // An ignored or blocked signal in the parent still ends the child.
    EXPECT_EQ(RunShell("kill -INT $$; exit 0", 10s, outcome), 128 + SIGINT);
    EXPECT_EQ(RunShell("kill -USR1 $$; exit 0", 10s, outcome), 128 + SIGUSR1);

    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGINT, &saved, nullptr);
    close(57);
}

TEST(ChildProcess, StopsWaitingAtTheLimitAndKillsOnRequest) {
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start("/bin/sleep", {"sleep", "30"}, error)) << error;
    const pid_t pid = child.pid();
    int code = -1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(child.Wait(300ms, code, error), ChildWait::TimedOut);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(Alive(pid));
    child.Kill();
    EXPECT_FALSE(child.running());
    // Killed and reaped: the id is gone, not a zombie.
    EXPECT_FALSE(Alive(pid));
}

TEST(ChildProcess, NoChildOutlivesItsOwner) {
    pid_t pid = -1;
    {
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.Start("/bin/sleep", {"sleep", "30"}, error)) << error;
        pid = child.pid();
    }
    EXPECT_FALSE(Alive(pid));
}

TEST(ChildProcess, ProgramsThatCannotStartAndChildrenThatCannotBeWaitedFor) {
    ChildProcess child;
    std::string error;
    EXPECT_FALSE(child.Start("/nonexistent/pingdb", {"pingdb"}, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(child.Start("/dev/null", {"null"}, error));
    EXPECT_FALSE(child.running());
    int code = -1;
    EXPECT_EQ(child.Wait(10ms, code, error), ChildWait::Failed);

    // A host that reaps every child itself: the wait fails instead of hanging.
    ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "exit 0"}, error)) << error;
    int status = 0;
    ASSERT_EQ(waitpid(child.pid(), &status, 0), child.pid());
    EXPECT_EQ(child.Wait(5s, code, error), ChildWait::Failed);
    EXPECT_NE(error.find("waitpid"), std::string::npos) << error;
    EXPECT_FALSE(child.running());
}

} // namespace
