// Threads and synchronisation: a recursive lock and its scoped holder, an auto-reset
// event with a millisecond time-out, and a joinable thread that can be waited for with a
// time limit.
#pragma once

#include "platform/thread_annotations.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// A lock that the owning thread may take again. This platform has no spin count to tune
// for such locks; the lock keeps the system's behaviour.
class CAPABILITY("mutex") RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock &) = delete;
    RecursiveLock &operator=(const RecursiveLock &) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a RecursiveLock from its construction to its destruction. Unlike std::lock_guard
// it tells the thread-safety analysis that the lock is held.
class SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(RecursiveLock &lock) ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~LockGuard() RELEASE() { lock_.unlock(); }
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

private:
    RecursiveLock &lock_;
};

enum class WaitResult { Signalled, TimedOut, Failed };

// An event that releases exactly one waiter per set() and then resets itself. A set()
// with nobody waiting is kept until the next wait.
class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent &) = delete;
    AutoResetEvent &operator=(const AutoResetEvent &) = delete;

    void set();
    // Waits up to timeoutMs milliseconds; a negative time-out waits without limit.
    WaitResult wait(long timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// The system's thread behind a Thread and what tells that its body has returned
// (posix/thread.cpp, win32/thread.cpp).
struct ThreadState;

// A thread that is started with a function and must be joined before it is destroyed;
// destroying a thread that still runs joins it rather than ending the process. While it
// runs, it keeps the module that holds this code loaded (on Windows it holds a reference
// to the DLL, given up as the thread ends), so that a host's unload cannot take the code
// from under it.
class Thread {
public:
    Thread();
    explicit Thread(std::function<void()> body);
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;
    ~Thread();

    bool joinable() const;
    // True when the calling thread is this thread.
    bool isCurrent() const;
    // Waits up to timeoutMs milliseconds for the body to return; true when it has.
    bool waitForExit(long timeoutMs);
    // Waits for the body to return, without a time limit. A thread never joins itself.
    void join();

private:
    std::unique_ptr<ThreadState> state_;
};

} // namespace platform
