// Calls into the host's code (a value callback, the browse callback) may call back into
// the library. A HostCall marks such a call on the calling thread, so that the entry
// points that would pull the state out from under the caller (InitMonitor,
// TerminateMonitor) can refuse while it runs.
#pragma once

class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall &) = delete;
    HostCall &operator=(const HostCall &) = delete;
};

// True while the calling thread is inside a call into the host.
bool InsideHostCall();
