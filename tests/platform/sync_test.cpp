// Threads and synchronisation of platform/sync.h (events, locks, bounded waits) and the
// catalogue formatting from many threads at once. Threaded: runs under ThreadSanitizer.
#include "platform/catalogue.h"
#include "platform/sync.h"
#include "support/message_text.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using platform::WaitResult;

// A timeout of 10 expires on an event that was never set, and 0 only polls. A set is kept until
// one wait takes it.
TEST(AutoResetEvent, TimesOutKeepsASetAndResetsAfterOneWaiter) {
    platform::AutoResetEvent event;
    EXPECT_EQ(event.wait(10), WaitResult::TimedOut);
    event.set();
    EXPECT_EQ(event.wait(0), WaitResult::Signalled);
    EXPECT_EQ(event.wait(0), WaitResult::TimedOut) << "the event resets itself";
}

TEST(AutoResetEvent, WakesAWaitingThread) {
    platform::AutoResetEvent ready, stop;
    std::atomic<int> rounds{0};
    platform::Thread worker([&] {
        ready.set();
        // wait(-1) blocks without limit. fetch_add returns the previous count, so the worker
        // answers stops one and two and leaves on the third when it reads 2, which leaves rounds
        // at 3.
        while (stop.wait(-1) == WaitResult::Signalled && rounds.fetch_add(1) < 2) {
            ready.set();
        }
    });
    for (int i = 0; i < 3; ++i) {
        // The main thread sees ready three times: once at the worker's start and once for each of
        // the two answered stops.
        ASSERT_EQ(ready.wait(10000), WaitResult::Signalled);
        stop.set();
    }
    worker.join();
    EXPECT_EQ(rounds.load(), 3);
}

TEST(RecursiveLock, ReentersAndExcludesOtherThreads) {
    platform::RecursiveLock lock;
    std::lock_guard outer(lock);
    std::lock_guard inner(lock);
    // taken starts true so that a try_lock that never ran would fail the check.
    std::atomic<bool> taken{true};
    // The same thread holds the lock twice, and another thread's try_lock still fails.
    platform::Thread other([&] { taken = lock.try_lock(); });
    other.join();
    EXPECT_FALSE(taken.load());
}

TEST(LockGuard, HoldsTheLockForItsScopeOnly) {
    platform::RecursiveLock lock;
    auto takenByAnotherThread = [&lock] {
        std::atomic<bool> taken{false};
        platform::Thread other([&] {
            // The probe unlocks at once after a successful try_lock, so probing never leaves the
            // lock held.
            if (lock.try_lock()) {
                lock.unlock();
                taken = true;
            }
        });
        other.join();
        return taken.load();
    };
    {
        platform::LockGuard guard(lock);
        EXPECT_FALSE(takenByAnotherThread()) << "held for the guard's scope";
    }
    EXPECT_TRUE(takenByAnotherThread()) << "released when the guard goes";
}

TEST(Thread, WaitForExitIsBoundedAndSeesTheEnd) {
    platform::AutoResetEvent release;
    platform::Thread worker([&] { release.wait(-1); });
    // waitForExit returns false when the body is still blocked after 50, and isCurrent is false
    // when asked from the main thread.
    EXPECT_FALSE(worker.waitForExit(50)) << "the body still waits";
    EXPECT_FALSE(worker.isCurrent());
    release.set();
    EXPECT_TRUE(worker.waitForExit(10000));
    worker.join();
}

// Four threads each format 500 times into MessageBuffer() with their own argument, and any
// read-back text that is not their own message counts as wrong.
TEST(Catalogue, FormatsFromManyThreadsAtOnce) {
    unit::TempDir dir;
    dir.Write("msgs.msg", "-95016\tlogon failed: %1\n");
    const std::string resource = (dir.path() / "msgs").string();
    MsgHandlerInitFunction();
    ASSERT_EQ(AddResourceFile(resource.c_str()), 0);
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<platform::Thread>([&, t] {
            const std::string arg = "thread " + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                FormatCatalogueMessage(MessageBuffer(), 1024, -95016, arg.c_str());
                if (std::string(MessageBuffer()) != "logon failed: " + arg)
                    ++wrong;
            }
        }));
    }
    // The thread objects are gone before the count is read and before the resource and the handler
    // are removed.
    threads.clear();
    EXPECT_EQ(wrong.load(), 0);
    RemoveResourceFile(resource.c_str());
    MsgHandlerDestroyFunction();
}

} // namespace
