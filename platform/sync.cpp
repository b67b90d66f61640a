#include "platform/sync.h"

namespace platform {

void AutoResetEvent::set() {
    {
        std::lock_guard guard(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

WaitResult AutoResetEvent::wait(long timeoutMs) {
    try {
        std::unique_lock guard(mutex_);
        if (timeoutMs < 0) {
            changed_.wait(guard, [this] { return signalled_; });
        } else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                      [this] { return signalled_; })) {
            return WaitResult::TimedOut;
        }
        signalled_ = false;
        return WaitResult::Signalled;
    } catch (...) {
        return WaitResult::Failed;
    }
}

Thread::Thread(std::function<void()> body) : exit_(std::make_shared<Exit>()) {
    // The exit record is shared with the thread, so that it outlives whichever side
    // finishes last.
    thread_ = std::thread([exit = exit_, body = std::move(body)] {
        try {
            body();
        } catch (...) {
        }
        std::lock_guard guard(exit->mutex);
        exit->exited = true;
        exit->done.notify_all();
    });
}

// A thread whose own code destroys it (the process ends from inside it) cannot wait for
// itself: it is let go.
Thread::~Thread() {
    if (thread_.joinable() && isCurrent())
        thread_.detach();
    join();
}

bool Thread::waitForExit(long timeoutMs) {
    if (!exit_)
        return true;
    std::unique_lock guard(exit_->mutex);
    return exit_->done.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                                [this] { return exit_->exited; });
}

void Thread::join() {
    if (thread_.joinable() && !isCurrent())
        thread_.join();
}

} // namespace platform
