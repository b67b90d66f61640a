#include "monitor/entry_gate.h"

namespace {
// A plain counter: a thread-local object with a destructor would pin the library.
thread_local int entryDepth = 0;
constexpr auto kWaitStep = std::chrono::milliseconds(100);
} // namespace

void EntryGate::EnterShared() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return !exclusiveHeld_ && exclusiveWaiting_ == 0; });
    ++sharedHolders_;
}

void EntryGate::LeaveShared() {
    std::lock_guard guard(mutex_);
    if (--sharedHolders_ == 0)
        changed_.notify_all();
}

bool EntryGate::EnterExclusive(const std::function<void()> &whileWaiting,
                               std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(mutex_);
    // One exclusive entrant at a time waits for the shared holders, so that what
    // whileWaiting touches is not released under it by another exclusive holder.
    if (!changed_.wait_until(guard, deadline,
                             [this] { return !exclusiveHeld_ && exclusiveWaiting_ == 0; }))
        return false;
    ++exclusiveWaiting_;
    for (;;) {
        if (!exclusiveHeld_ && sharedHolders_ == 0) {
            --exclusiveWaiting_;
            exclusiveHeld_ = true;
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        const auto until = deadline - now < kWaitStep ? deadline : now + kWaitStep;
        if (changed_.wait_until(guard, until) == std::cv_status::timeout && whileWaiting) {
            // Only shared holders are waited for here, and no other exclusive entrant can
            // get in before this one: what they wait for may be cancelled without the gate.
            guard.unlock();
            whileWaiting();
            guard.lock();
        }
    }
    --exclusiveWaiting_;
    changed_.notify_all();
    return false;
}

void EntryGate::LeaveExclusive() {
    std::lock_guard guard(mutex_);
    exclusiveHeld_ = false;
    changed_.notify_all();
}

bool InsideMonitorCall() { return entryDepth > 0; }

void MarkThreadInsideMonitor() { ++entryDepth; }

SharedEntry::SharedEntry(EntryGate &gate) {
    if (entryDepth == 0) {
        gate.EnterShared();
        gate_ = &gate;
    }
    ++entryDepth;
}

SharedEntry::~SharedEntry() {
    --entryDepth;
    if (gate_ != nullptr)
        gate_->LeaveShared();
}

// A thread inside the monitor would wait for itself: it never gets the gate.
ExclusiveEntry::ExclusiveEntry(EntryGate &gate, const std::function<void()> &whileWaiting,
                               std::chrono::steady_clock::time_point deadline)
    : gate_(gate), held_(entryDepth == 0 && gate.EnterExclusive(whileWaiting, deadline)) {
    if (held_)
        ++entryDepth;
}

ExclusiveEntry::~ExclusiveEntry() {
    if (held_) {
        --entryDepth;
        gate_.LeaveExclusive();
    }
}
