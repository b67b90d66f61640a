/*
 * Pulls each item's data from the monitor library once per interval on a thread of its own, until
 * asked to stop; the file also parses second counts from text. Start launches the thread.
 * RequestStop sets the stop flag under the mutex and wakes the thread, and Join waits for it to
 * end. The destructor does both, so a started pacer is always stopped and joined before it goes
 * away.
 */
#include "tools/watch/pacer.h"

#include "tools/watch/sample_log.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace watch {

PullPacer::PullPacer(host::MonitorLibrary &library, std::vector<WatchItem> items, double interval)
    : library_(library), items_(std::move(items)), interval_(interval) {}

PullPacer::~PullPacer() {
    RequestStop();
    Join();
}

void PullPacer::Start() { thread_ = std::thread([this] { Run(); }); }

void PullPacer::RequestStop() {
    std::lock_guard guard(mutex_);
    stop_ = true;
    wake_.notify_all();
}

void PullPacer::Join() {
    if (thread_.joinable())
        thread_.join();
}

void PullPacer::Run() {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(interval_));
    auto due = Clock::now();
    const PulledSamples pulled; // this thread's callbacks are pulls
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // wait_until returns true only once stop_ is set. Reaching due returns false and
            // starts a round of pulls. The first due is now, so the first round begins at once.
            if (wake_.wait_until(lock, due, [this] { return stop_; }))
                return;
        }
        for (const WatchItem &item : items_) {
            {
                // Stop is checked before each item, so a stop request waits for at most one
                // GetNewData call, not a whole round.
                std::lock_guard guard(mutex_);
                if (stop_)
                    return;
            }
            ValueRecord record{};
            char error[1024] = "";
            library_.GetNewData(item.valueString.c_str(), item.name.c_str(), &record, error,
                                sizeof error);
        }
        // Example with interval 10 s: a round due at 0 that takes 3 s makes the next round due at
        // 10. One that takes 14 s makes it due at 14, so missed rounds are not run in a burst.
        due = std::max(due + interval, Clock::now());
    }
}

std::optional<double> ParseSeconds(const std::string &text, bool allowZero) {
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Example: "1.5" gives 1.5, while "10s", "", "-1" and "inf" give nullopt, and "0" passes only
    // with allowZero.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || (seconds == 0 && !allowZero))
        return std::nullopt;
    return seconds;
}

} // namespace watch
