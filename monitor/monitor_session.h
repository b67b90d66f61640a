// The monitor of one InitMonitor: everything that lives from InitMonitor to
// TerminateMonitor, in one object. The module (monitor/module.h) holds it while the
// monitor is initialised; TerminateMonitor stops the sampling thread and destroys it.
//
// The members are declared so that destroying the session is the teardown: the last one
// declared goes first. The destructor first stops the sampling thread (it uses the
// connections) and empties both tables under the measurement lock; then the members go
// in this order:
//
//   sampler_       the sampling thread (already stopped), its stop event and flag
//   sampling_      the sampling table
//   measurements_  the measurement table (its entries refer to cached sessions)
//   connections_   the connection cache: every cached session is logged off
//   configStore_   the configuration store
//   objects_       the performance objects, destroyed in list order
//   browse_        the browse state
//   hostCallback_  the host's browse callback and its value
//
// Threads: the session is built and destroyed only with the entry gate held exclusively
// (entry_gate.h), so every other call into the monitor sees it whole. The tables are
// guarded by the measurement lock, which the module owns and every session shares. The
// browse state, the objects and the store are used on the host's threads, within calls;
// the sampling thread uses the tables and the connections its measurements hold.
#pragma once

#include "include/dbgauge.h"
#include "monitor/browse_state.h"
#include "monitor/measurement_table.h"
#include "monitor/sampling_table.h"
#include "monitor/sampling_thread.h"
#include "objects/object_info.h"
#include "oracle/connection_cache.h"
#include "platform/config_store.h"
#include "platform/sync.h"
#include "platform/thread_annotations.h"

#include <chrono>
#include <cstdint>

struct Module;

class MonitorSession {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    MonitorSession(platform::RecursiveLock &measurementLock, HostCallback hostCallback,
                   uintptr_t hostValue);
    // Stops the sampling thread, waiting for it without a limit, empties the tables under
    // the measurement lock and releases the members in teardown order. A caller that must
    // not wait for ever stops the thread with StopSampling first and keeps the session
    // when that fails.
    ~MonitorSession();
    MonitorSession(const MonitorSession &) = delete;
    MonitorSession &operator=(const MonitorSession &) = delete;

    ConfigStore *configStore() const { return configStore_.get(); }
    ConnectionCache &connections() { return connections_; }
    ObjectList &objects() { return objects_.list; }
    BrowseState &browse() { return browse_; }

    // Calls the host's browse callback with message; nothing after the alternate API's
    // initialisation, which gives none.
    void CallHost(char *message) const;

    // The lock that guards the tables; the module's, shared by every session.
    platform::RecursiveLock &measurementLock() const RETURN_CAPABILITY(lock_) { return lock_; }
    MeasurementTable &measurements() REQUIRES(lock_) { return measurements_; }
    SamplingTable &sampling() REQUIRES(lock_) { return sampling_; }

    // Starts the sampling thread unless it runs; false when it cannot be started. Under
    // the lock, so that two host threads that activate at once start one thread.
    bool StartSampling(Module &module) REQUIRES(lock_) { return sampler_.Start(module, *this); }
    // Stops the sampling thread (SamplingThread::Stop), cancelling the statements of
    // every cached session while it is waited for.
    bool StopSampling(Deadline deadline = Deadline::max());
    bool samplingRuns() const { return sampler_.running(); }

    void RequestStop() { sampler_.RequestStop(); }
    void WithdrawStopRequest() { sampler_.WithdrawStopRequest(); }
    bool stopRequested() const { return sampler_.stopRequested(); }

private:
    // The performance objects; the position is the host's object index. Each object is
    // destroyed through its virtual destructor, in list order.
    struct ObjectsInListOrder {
        ObjectList list;
        ObjectsInListOrder() = default;
        ObjectsInListOrder(const ObjectsInListOrder &) = delete;
        ObjectsInListOrder &operator=(const ObjectsInListOrder &) = delete;
        ~ObjectsInListOrder() { DestroyObjects(list); }
    };

    // Takes the measurement lock for the teardown. The sampling thread has ended, but a
    // thread may be inside a pull with a statement in flight: that statement is cancelled
    // as the sampling thread's are (and its sample not reported), so that a slow server
    // cannot hold TerminateMonitor through a pull either.
    void LockCancellingPulls() ACQUIRE(lock_);

    platform::RecursiveLock &lock_;
    // Declared in reverse teardown order (see the top of the file).
    const HostCallback hostCallback_;
    const uintptr_t hostValue_;
    BrowseState browse_;
    ObjectsInListOrder objects_;
    OwnedConfigStore configStore_;
    ConnectionCache connections_;
    // Measurements refer to the cached sessions: they go before them, so that nothing
    // activated before a TerminateMonitor uses a released session after a new InitMonitor.
    MeasurementTable measurements_ GUARDED_BY(lock_);
    SamplingTable sampling_ GUARDED_BY(lock_);
    SamplingThread sampler_;
};
