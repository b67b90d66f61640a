// InitMonitor and TerminateMonitor: the monitor's state from set-up to teardown.
//
// A second InitMonitor without TerminateMonitor in between first does everything that
// TerminateMonitor would (stops the sampling thread, releases the state, unloads the
// client library and shuts the catalogue down) and then initialises afresh, so that
// nothing of the first initialisation leaks or stays loaded twice.
//
// Neither runs inside a call into the host (a value callback, the browse callback): the
// caller below would be left with released state, and a stop from the sampling thread
// would wait for itself. Both refuse there with a text (-1). On other host threads they
// wait, through the entry gate, until no other call is inside the monitor, cancelling the
// statements those calls wait for.
#include "monitor/lifecycle.h"

#include "include/dbgauge.h"
#include "monitor/entry_gate.h"
#include "monitor/host_calls.h"
#include "monitor/module.h"
#include "oracle/client_binding.h"
#include "platform/catalogue.h"
#include "platform/dynamic_library.h"
#include "platform/process.h"
#include "support/config_file.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const char *kInsideCallback =
    "%s cannot be called from inside a value callback or the browse callback: it would "
    "release the state that the call in progress uses. Call it after the callback has "
    "returned.";

// True from the start of InitMonitor until the monitor is shut down, also after a failed
// InitMonitor (the catalogue and the client library may be set up).
std::atomic<bool> initialiseCalled{false};
// True once the shutdown at the end of the process is registered after a logon of this
// InitMonitor.
std::atomic<bool> exitShutDownArmed{false};
// True once the shutdown at the end of the process is registered at all.
std::atomic<bool> exitShutDownArmedAtInit{false};
// True once the process is ending with the monitor left as it was: the end came from
// inside a call into the monitor, or the sampling thread did not end in time. Nothing of
// the monitor may be released or destroyed after that.
std::atomic<bool> leftToTheProcessEnd{false};
// How long the end of the process waits for the calls inside the monitor and for the
// sampling thread.
constexpr auto kExitWait = std::chrono::seconds(5);

using Deadline = std::chrono::steady_clock::time_point;

std::string InsideCallbackText(const char *function) {
    char text[256];
    std::snprintf(text, sizeof text, kInsideCallback, function);
    return text;
}

// Releases the session in teardown order (monitor/monitor_session.h), if there is one.
// False, with nothing released, when the sampling thread did not end by the deadline:
// then the session stays whole for the process to end around it.
bool ReleaseSession(Module &module, Deadline deadline = Deadline::max()) {
    if (module.session) {
        // The sampling thread uses the connections: it ends before anything is released.
        if (!module.session->StopSampling(deadline))
            return false;
        module.session.reset();
    }
    // What the alternate API recorded about the objects and the measurement table went
    // with them.
    ++module.sessionReleases;
    return true;
}

// Shuts the monitor down; -1 when it was left as it was because the sampling thread did
// not end by the deadline.
int ShutDown(Deadline deadline = Deadline::max()) {
    if (!ReleaseSession(TheModule(), deadline))
        return -1;
    UnloadOracleDll();
    char path[kResourcePathSize];
    BuildMessageResourcePath(path);
    RemoveResourceFile(path);
    initialiseCalled = false;
    exitShutDownArmed = false;
    return MsgHandlerDestroyFunction();
}

int Fail(char *errorText, unsigned errorTextSize, const std::string &text) {
    CopyBounded(errorText, text.c_str(), errorTextSize);
    return -1;
}

// Reads the configuration into the new state; false with error set when it is refused.
bool ReadConfiguration(Module &module, std::string &error) {
    ConfigStore *store = module.session->configStore();
    ReadMonitorSettings(store, module.config);
    if (!CheckCounterCounts(store, module.config, error))
        return false;
    ReadCounterDescriptions(store, module.config);
    ReadRateCounters(store, module.config);
    return true;
}

int Initialise(HostCallback hostCallback, uintptr_t hostValue, char *errorText,
               unsigned errorTextSize) {
    if (initialiseCalled.exchange(true))
        ShutDown(), initialiseCalled = true;

    char path[kResourcePathSize];
    BuildMessageResourcePath(path);
    MsgHandlerInitFunction();
    if (AddResourceFile(path) != 0) {
        char text[kResourcePathSize + 64];
        std::snprintf(text, sizeof text, "Error can not open resource file %s.e2.", path);
        return Fail(errorText, errorTextSize, text);
    }

    std::string error;
    if (LoadOracleDll(error) < 0 || !IsOracleInstalled(error))
        return Fail(errorText, errorTextSize, error);

    Module &module = TheModule();
    module.session =
        std::make_unique<MonitorSession>(module.measurementLock, hostCallback, hostValue);

    if (!ReadConfiguration(module, error)) {
        // Nothing of the state stays half made; TerminateMonitor releases the rest.
        ReleaseSession(module);
        return Fail(errorText, errorTextSize, error);
    }

    // The performance objects, in this order: the position is the host's object index.
    for (const char *type : {"V$SYSSTAT", "V$SESSTAT", "CUSTOM"})
        CreateObjectInfo(module.session->objects(), type, module.objectSources);

    InitOciOnce();
    return 0;
}

// What holds the entry gate while InitMonitor or TerminateMonitor waits for it: the
// sampling thread's cycle and pulls in progress. Their statements are cancelled and a
// stop is requested, so that a slow server cannot hold the caller.
void CancelCallsInside(Module &module) {
    if (module.session) {
        module.session->RequestStop();
        module.session->connections().CancelAll();
    }
}

// Runs body with the entry gate held exclusively; -1 with the inside-callback text when
// the calling thread is inside a call into the monitor.
template <typename Body>
int WithMonitorToItself(const char *function, char *errorText, unsigned errorTextSize,
                        Body body) {
    Module &module = TheModule();
    ExclusiveEntry entry(module.entryGate, [&module] { CancelCallsInside(module); });
    if (!entry.held()) {
        const std::string text = InsideCallbackText(function);
        TraceText(text.c_str());
        module.errors.SetLastErrorText(text);
        return errorText != nullptr ? Fail(errorText, errorTextSize, text) : -1;
    }
    // A stop requested while waiting was for the calls that held the gate.
    if (module.session)
        module.session->WithdrawStopRequest();
    return body();
}

void ShutDownAtExit(void *) { ShutDownLeftRunning(); }

} // namespace

bool ShutDownLeftRunning() {
    // At unload the library's finalisers run before the handlers registered for the end
    // of the process; by then the module is gone and nothing is left to shut down.
    Module *existing = ExistingModule();
    if (existing == nullptr || leftToTheProcessEnd.load())
        return !leftToTheProcessEnd.load();
    Module &module = *existing;
    if (platform::OtherThreadsEnded()) {
        // The system ended the sampling thread, and any host thread inside a call, before
        // this handler ran: they can neither end as asked nor release what they held, so
        // waiting for them would only delay the end. The monitor is left to the process.
        leftToTheProcessEnd = true;
        return false;
    }
    if (InsideMonitorCall() || InsideHostCall()) {
        // The process ends from inside a call into the monitor: a callback called exit,
        // on the sampling thread or inside a pull. That call holds what a shutdown would
        // wait for, so the thread is only asked to stop and the monitor is left as it is
        // for the process to end. The call in progress keeps the session in place.
        if (module.session)
            module.session->RequestStop();
        leftToTheProcessEnd = true;
        return false;
    }
    if (!initialiseCalled.load() && !(module.session && module.session->samplingRuns()))
        return true;
    const Deadline deadline = std::chrono::steady_clock::now() + kExitWait;
    ExclusiveEntry entry(module.entryGate, [&module] { CancelCallsInside(module); }, deadline);
    if (entry.held()) {
        if (module.session)
            module.session->WithdrawStopRequest();
        // When the sampling thread does not end, the session is kept with its stop
        // requested.
        if (ShutDown(deadline) == 0)
            return true;
    }
    // Another thread is still inside a call (in a callback of the host's that does not
    // return), its stop requested while it was waited for, or another InitMonitor or
    // TerminateMonitor holds the gate and owns the session; or the sampling thread did not
    // end. The process ends around them.
    leftToTheProcessEnd = true;
    return false;
}

void ArmShutDownAtExit() {
    if (!exitShutDownArmed.exchange(true))
        platform::AtModuleEnd(&ShutDownAtExit, nullptr);
}

DBG_EXPORT int InitMonitor(uintptr_t, uintptr_t, HostCallback hostCallback, uintptr_t hostValue,
                           int *outFlag, char *errorText, unsigned errorTextSize) {
    if (outFlag != nullptr)
        *outFlag = 1;
    if (errorText != nullptr && errorTextSize > 0)
        errorText[0] = '\0';
    if (InsideHostCall())
        return Fail(errorText, errorTextSize, InsideCallbackText("InitMonitor"));
    try {
        const int result = WithMonitorToItself("InitMonitor", errorText, errorTextSize, [&] {
            try {
                return Initialise(hostCallback, hostValue, errorText, errorTextSize);
            } catch (const std::exception &e) {
                ReleaseSession(TheModule());
                return Fail(errorText, errorTextSize,
                            std::string("The monitor could not be initialised: ") + e.what());
            }
        });
        // A host that ends without TerminateMonitor is shut down before the library's own
        // objects are destroyed at the end of the process: registered after the first
        // initialisation has built them (the catalogue among them), the handler runs
        // before their destructors.
        if (!exitShutDownArmedAtInit.exchange(true))
            platform::AtModuleEnd(&ShutDownAtExit, nullptr);
        return result;
    } catch (...) {
        return Fail(errorText, errorTextSize, "The monitor could not be initialised.");
    }
}

DBG_EXPORT int TerminateMonitor(void) {
    try {
        if (InsideHostCall()) {
            const std::string text = InsideCallbackText("TerminateMonitor");
            TraceText(text.c_str());
            TheModule().errors.SetLastErrorText(text);
            return -1;
        }
        return WithMonitorToItself("TerminateMonitor", nullptr, 0, [] { return ShutDown(); });
    } catch (...) {
        return -1;
    }
}
