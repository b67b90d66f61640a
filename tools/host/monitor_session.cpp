// One initialisation of the monitor for a verb.
#include "tools/host/monitor_session.h"

namespace host {

int MonitorSession::Start(std::string &error, HostCallback callback, uintptr_t value) {
    // Set before InitMonitor is called, so Terminate also runs TerminateMonitor after a failed
    // start.
    started_ = true;
    int flag = 0;
    char text[1024] = "";
    const int result = library_.InitMonitor(0, 0, callback, value, &flag, text, sizeof text);
    // error is written only on failure, and it stays empty when the monitor wrote no text.
    if (result != 0)
        error = text;
    return result;
}

int MonitorSession::Terminate() {
    if (!started_)
        return 0;
    started_ = false;
    return library_.TerminateMonitor();
}

} // namespace host
