// What happens when the host loads and unloads libdbgauge.so, or ends its process.
//
// At load the module (the library's one owner of state) is built and a notice is sent to a
// listener on the load pipe, if there is one. A host may end its process, or unload the
// library, without TerminateMonitor: the monitor is then shut down for it (at the end of
// the process by the handler that InitMonitor and activation register, see
// ArmShutDownAtExit; at unload that handler, tied to this library, runs first, and then
// the code here), so that the sampling thread is stopped, statements in flight cancelled, before
// anything it uses goes away.
#include "monitor/lifecycle.h"
#include "monitor/module.h"
#include "platform/pipe_notice.h"

namespace {

constexpr const char *kLoadPipe = "\\\\.\\pipe\\{7077FF80-EDDF-11d3-92D0-0050049D1BF1}";

__attribute__((constructor)) void OnLibraryLoad() {
    TheModule();
    platform::SendPipeNotice(kLoadPipe);
}

__attribute__((destructor)) void OnLibraryUnload() {
    if (ShutDownLeftRunning())
        DestroyModule();
}

} // namespace
