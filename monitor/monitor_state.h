// The monitor's state from InitMonitor to TerminateMonitor. Every member is empty when the
// library is loaded and after TerminateMonitor has released it.
//
// Threads: the members are written only on the host's thread, by InitMonitor and
// TerminateMonitor and by the browse and activation calls. The sampling thread, once
// started, uses the connections its measurements hold (the cache stays in place until the
// thread has been stopped and joined) and reads stopRequested.
#pragma once

#include "include/dbgauge.h"
#include "monitor/browse_state.h"
#include "objects/object_info.h"
#include "oracle/connection_cache.h"
#include "platform/sync.h"

#include <atomic>
#include <memory>
#include <string>

struct ConfigStore;

struct MonitorState {
    ConfigStore *configStore = nullptr;
    std::string monitorName; // "V$ Monitor" while initialised
    std::unique_ptr<BrowseState> browse;
    // Owned performance objects; the position is the host's object index. Released by
    // DestroyObjects, in list order.
    ObjectList objects;
    std::unique_ptr<ConnectionCache> connections;
    HostCallback hostCallback = nullptr;
    uintptr_t hostValue = 0;
    std::unique_ptr<platform::Thread> workerThread;
    std::unique_ptr<platform::AutoResetEvent> stopEvent;
    // Set when the sampling thread is to end: the thread checks it between two
    // measurements, so a stop never waits for the rest of a cycle.
    std::atomic<bool> stopRequested{false};

    bool initialised() const { return browse != nullptr; }
};
