// Keeps InitMonitor and TerminateMonitor apart from every other call into the monitor.
//
// The host may call the library from several threads. Most entry points only read the
// monitor's state (the connection cache, the objects, the browse state) or change the
// tables under the measurement lock; InitMonitor and TerminateMonitor build and release
// that state. A SharedEntry is held for the length of an ordinary call, an ExclusiveEntry
// for InitMonitor and TerminateMonitor: the two kinds never overlap, and an exclusive one
// that waits is let in before new shared ones, so that a host that pulls without pause
// cannot hold TerminateMonitor off.
//
// Calls that arrive while the calling thread is already inside the monitor (a callback
// that calls back in, on a host thread or on the sampling thread) pass without waiting:
// the call they are nested in keeps the state alive. The sampling thread counts as inside
// for its whole life, since InitMonitor and TerminateMonitor stop it before they release
// anything.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class EntryGate {
public:
    void EnterShared();
    void LeaveShared();
    // Waits until no other entry holds the gate. While it waits, whileWaiting is called
    // about every 100 ms (to cancel what the holders wait for). False when the deadline
    // passed first; then the gate is not held.
    bool EnterExclusive(const std::function<void()> &whileWaiting,
                        std::chrono::steady_clock::time_point deadline =
                            std::chrono::steady_clock::time_point::max());
    void LeaveExclusive();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int sharedHolders_ = 0;
    int exclusiveWaiting_ = 0;
    bool exclusiveHeld_ = false;
};

// True while the calling thread is inside a call into the monitor (or is the sampling
// thread).
bool InsideMonitorCall();

// Marks the calling thread as inside the monitor for its lifetime (the sampling thread).
void MarkThreadInsideMonitor();

// Holds the gate shared for one call, unless the thread is inside the monitor already.
class SharedEntry {
public:
    explicit SharedEntry(EntryGate &gate);
    ~SharedEntry();
    SharedEntry(const SharedEntry &) = delete;
    SharedEntry &operator=(const SharedEntry &) = delete;

private:
    EntryGate *gate_ = nullptr; // null when nested
};

// Holds the gate exclusively; held() is false when the deadline passed first, or at once
// on a thread that is inside the monitor already.
class ExclusiveEntry {
public:
    ExclusiveEntry(EntryGate &gate, const std::function<void()> &whileWaiting,
                   std::chrono::steady_clock::time_point deadline =
                       std::chrono::steady_clock::time_point::max());
    ~ExclusiveEntry();
    ExclusiveEntry(const ExclusiveEntry &) = delete;
    ExclusiveEntry &operator=(const ExclusiveEntry &) = delete;

    bool held() const { return held_; }

private:
    EntryGate &gate_;
    bool held_ = false;
};
