// The sampling thread: once per sampling interval (SamplingRate seconds, or what
// DBGAUGE_SAMPLING_RATE sets) it samples each active measurement of its session and
// reports the samples through their callbacks.
#pragma once

#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

struct Module;
class MonitorSession;

// One session's sampling thread, with the event that wakes it to stop and the flag that
// ends its cycle between two measurements. Start is called with the measurement lock
// held (two first activations start one thread); Stop with the entry gate held
// exclusively, which keeps every activation out. The flag is read by any thread.
class SamplingThread {
public:
    SamplingThread() = default;
    SamplingThread(const SamplingThread &) = delete;
    SamplingThread &operator=(const SamplingThread &) = delete;

    bool running() const { return thread_ != nullptr; }

    // Runs the sampling loop of session on a new thread, unless one runs. False when it
    // cannot be started.
    bool Start(Module &module, MonitorSession &session);

    // Asks the thread to stop and waits for it to end: the thread stops between two
    // measurements, and cancelStatements is called every 100 ms while it is waited for,
    // so a hung server cannot hold the caller. Afterwards the thread and its event are
    // released and Start starts a new thread. False, with the thread left as it is, when
    // it had not ended by the deadline, or when called on the sampling thread itself
    // (there it only requests the stop).
    bool Stop(std::chrono::steady_clock::time_point deadline,
              const std::function<void()> &cancelStatements);

    // Set when the thread is to end, and while InitMonitor or TerminateMonitor waits for
    // the calls inside the monitor: a cycle and a pull check it between two measurements,
    // so a stop never waits for the rest of a cycle, and a sample whose statement a stop
    // cancelled is not reported.
    void RequestStop() { stopRequested_ = true; }
    void WithdrawStopRequest() { stopRequested_ = false; }
    bool stopRequested() const { return stopRequested_.load(); }

private:
    std::unique_ptr<platform::Thread> thread_;
    std::unique_ptr<platform::AutoResetEvent> stopEvent_;
    std::atomic<bool> stopRequested_{false};
};
