#include "monitor/monitor_session.h"

#include "monitor/host_calls.h"

#include <chrono>
#include <thread>

MonitorSession::MonitorSession(platform::RecursiveLock &measurementLock,
                               HostCallback hostCallback, uintptr_t hostValue)
    : lock_(measurementLock), hostCallback_(hostCallback), hostValue_(hostValue) {}

MonitorSession::~MonitorSession() {
    // The sampling thread uses the connections and the tables: it ends before anything is
    // released. The thread has ended, so taking the lock cannot wait for a cycle.
    StopSampling();
    LockCancellingPulls();
    measurements_.Clear();
    sampling_.Clear();
    lock_.unlock();
}

void MonitorSession::CallHost(char *message) const {
    if (hostCallback_ == nullptr)
        return;
    HostCall call;
    hostCallback_(message, hostValue_);
}

bool MonitorSession::StopSampling(Deadline deadline) {
    return sampler_.Stop(deadline, [this] { connections_.CancelAll(); });
}

void MonitorSession::LockCancellingPulls() {
    constexpr int kWaitMs = 10, kCancelEvery = 10; // a cancel each 100 ms
    if (lock_.try_lock())
        return;
    RequestStop();
    for (int attempt = 0;; ++attempt) {
        if (attempt % kCancelEvery == 0)
            connections_.CancelAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
        if (lock_.try_lock())
            break;
    }
    WithdrawStopRequest();
}
