// --interval: the host paces the sampling itself. A thread of its own pulls every
// measurement with GetNewData once per interval; a pull is a full sample (the monitor
// calls the value callback on the pulling thread) and the base of the next rate.
#pragma once

#include "tools/host/library.h"
#include "tools/watch/activation.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace watch {

class PullPacer {
public:
    // Pulls items[i] for every i in active, first at once, then every interval seconds
    // (back to back when a round takes longer than the interval, without catching up on
    // the rounds it missed).
    PullPacer(host::MonitorLibrary &library, std::vector<WatchItem> items, double interval);
    ~PullPacer();
    PullPacer(const PullPacer &) = delete;
    PullPacer &operator=(const PullPacer &) = delete;

    void Start();
    // No pull starts after this; a pull in progress goes on until its statement ends (or
    // TerminateMonitor cancels it).
    void RequestStop();
    // Waits for the thread; RequestStop first.
    void Join();

private:
    void Run();

    host::MonitorLibrary &library_;
    std::vector<WatchItem> items_;
    double interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// A number of seconds given on the command line: a finite decimal number, zero allowed
// only when allowZero; nothing for anything else (inf, nan, negative, not a number).
std::optional<double> ParseSeconds(const std::string &text, bool allowZero);

} // namespace watch
