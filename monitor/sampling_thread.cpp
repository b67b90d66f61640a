#include "monitor/sampling_thread.h"

#include "monitor/entry_gate.h"
#include "monitor/module.h"
#include "monitor/sampling_cycle.h"
#include "support/trace.h"

#include <chrono>

namespace {

// While the thread is waited for, statements in flight are cancelled this often, so that
// a cancel that arrived between two statements is repeated for the next one.
constexpr long kCancelIntervalMs = 100;

// Cycles start at fixed times one interval apart, counted from the first cycle, so that
// an hour at one second has 3,600 cycles however long each one takes. A cycle that ends
// after the next start was due is followed at once by the next, and the schedule then
// counts from that start: missed cycles are not made up in a burst.
void MeasurementThreadProc(Module &module, MonitorSession &session,
                           platform::AutoResetEvent &stopEvent) {
    // InitMonitor and TerminateMonitor stop this thread before they release anything, so
    // what its callbacks call in the monitor never waits for them.
    MarkThreadInsideMonitor();
    using Clock = std::chrono::steady_clock;
    Clock::time_point due = Clock::now();
    for (;;) {
        // The interval in effect when a cycle starts sets when the next one is due.
        const Clock::time_point next =
            due + std::chrono::milliseconds(module.config.samplingIntervalMs());
        try {
            RunSamplingCycle(session, CycleMode::Batched);
        } catch (...) {
            // A cycle that fails (out of memory) is skipped; the next cycle tries again.
        }
        module.completedCycles.fetch_add(1, std::memory_order_release);
        if (session.stopRequested())
            break;
        const Clock::time_point now = Clock::now();
        due = next < now ? now : next;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        if (stopEvent.wait(static_cast<long>(wait)) != platform::WaitResult::TimedOut)
            break;
    }
    TracePrint("threadproc:  received stop mon request\n");
    TracePrint("MeasurementThreadProc: exited loop\n");
    TraceLeave("MeasurementThreadProc", nullptr);
}

} // namespace

bool SamplingThread::Start(Module &module, MonitorSession &session) {
    if (thread_)
        return true;
    if (!stopEvent_)
        stopEvent_ = std::make_unique<platform::AutoResetEvent>();
    stopRequested_ = false;
    try {
        platform::AutoResetEvent *stopEvent = stopEvent_.get();
        thread_ = std::make_unique<platform::Thread>([&module, &session, stopEvent] {
            MeasurementThreadProc(module, session, *stopEvent);
        });
    } catch (...) {
        thread_.reset();
        return false;
    }
    return true;
}

bool SamplingThread::Stop(std::chrono::steady_clock::time_point deadline,
                          const std::function<void()> &cancelStatements) {
    if (!thread_)
        return true;
    stopRequested_ = true;
    if (stopEvent_)
        stopEvent_->set();
    if (thread_->isCurrent())
        return false;
    // The stop is requested first, so a statement that the cancel cuts short is the last
    // one: the thread does not start another.
    while (!thread_->waitForExit(kCancelIntervalMs)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        cancelStatements();
    }
    thread_->join();
    thread_.reset();
    stopEvent_.reset();
    stopRequested_ = false;
    return true;
}
