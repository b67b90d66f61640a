// The connection test as the reference host runs it, for dbgauge ping and dbgauge check.
#pragma once

#include "tools/host/library.h"
#include "tools/logon/logon_options.h"

#include <functional>

// Initialises the loaded monitor (a failure is only reported: the test does not need a
// working monitor, only its message catalogue), runs TestMachine on the logon and
// terminates the monitor. Prints "ok" or "FAILED" on standard output, and why on
// standard error. Returns the exit status: 0 when the logon works, 3 when it cannot be
// made, 1 when the test itself failed. afterTest, when set, runs after a logon that
// works, while the monitor is still initialised (with callback and hostValue as its host
// callback), and its result is the exit status then.
struct AfterPing {
    std::function<int(const Logon &)> afterTest;
    HostCallback callback = nullptr;
    uintptr_t hostValue = 0;
};
int RunPing(host::MonitorLibrary &library, const LogonOptions &logon,
            const FailureReporter &reporter, const AfterPing &after = {});
