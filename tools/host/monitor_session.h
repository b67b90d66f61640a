// One initialisation of the monitor for a verb: InitMonitor when it starts and
// TerminateMonitor when it ends, on every path out of the verb, including those that
// report a failure; a verb that shows TerminateMonitor's result ends it itself.
#pragma once

#include "tools/host/library.h"

#include <string>

namespace host {

class MonitorSession {
public:
    explicit MonitorSession(MonitorLibrary &library) : library_(library) {}
    MonitorSession(const MonitorSession &) = delete;
    MonitorSession &operator=(const MonitorSession &) = delete;
    ~MonitorSession() { Terminate(); }

    // InitMonitor with the host callback and its value: its result, 0 when it succeeded,
    // else with error set to the monitor's text. A failed start is terminated all the same
    // (whatever InitMonitor had set up is released).
    int Start(std::string &error, HostCallback callback = nullptr, uintptr_t value = 0);
    // TerminateMonitor, once: its result, or 0 when the session has already ended.
    int Terminate();

private:
    MonitorLibrary &library_;
    bool started_ = false;
};

} // namespace host
