// platform::Thread on POSIX systems: a std::thread and a record of its body's end that
// the thread shares with its owner. The library is not unloaded under a running thread:
// the end of the module stops the sampling thread before it goes (monitor/lifecycle.h).
#include "platform/sync.h"

#include <thread>

namespace platform {

namespace {
struct Exit {
    std::mutex mutex;
    std::condition_variable done;
    bool exited = false;
};
} // namespace

struct ThreadState {
    // Shared with the thread, so that it outlives whichever side finishes last.
    std::shared_ptr<Exit> exit = std::make_shared<Exit>();
    std::thread thread;
};

Thread::Thread() = default;

Thread::Thread(std::function<void()> body) : state_(std::make_unique<ThreadState>()) {
    state_->thread = std::thread([exit = state_->exit, body = std::move(body)] {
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
    if (!state_)
        return;
    if (state_->thread.joinable() && isCurrent())
        state_->thread.detach();
    join();
}

bool Thread::joinable() const { return state_ && state_->thread.joinable(); }

bool Thread::isCurrent() const {
    return state_ && state_->thread.get_id() == std::this_thread::get_id();
}

bool Thread::waitForExit(long timeoutMs) {
    if (!state_)
        return true;
    Exit &exit = *state_->exit;
    std::unique_lock guard(exit.mutex);
    return exit.done.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [&exit] { return exit.exited; });
}

void Thread::join() {
    if (joinable() && !isCurrent())
        state_->thread.join();
}

} // namespace platform
