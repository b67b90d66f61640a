/*
 * Runs each item's TryOnce on a thread started by the constructor and hands the first failure to
 * the waiting thread through done_ and failure_, both guarded by mutex_.
 */
#include "tools/watch/trial_run.h"

#include <chrono>

namespace watch {

TrialRun::TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items)
    : thread_([this, &library, items = std::move(items)] { TryEach(library, items); }) {}

TrialRun::~TrialRun() { thread_.join(); }

void TrialRun::TryEach(host::MonitorLibrary &library, const std::vector<WatchItem> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
        std::string failure = TryOnce(library, items[i]);
        if (!failure.empty()) {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = ActivationFailure{i, std::move(failure)};
            // The items after the first failure are not tried.
            break;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

std::optional<ActivationFailure> TrialRun::Wait(const std::function<bool()> &stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_ && !stop())
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    return done_ ? failure_ : std::nullopt;
}

} // namespace watch
