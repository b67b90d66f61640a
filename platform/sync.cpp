// platform/sync.h: the auto-reset event, the same on every system (threads are in
// posix/thread.cpp and win32/thread.cpp).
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

} // namespace platform
