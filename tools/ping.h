// The connection test as the reference host runs it, for dbgauge ping and dbgauge check.
#pragma once

#include "tools/host/library.h"
#include "tools/logon_options.h"

#include <string>

// Initialises the loaded monitor (a failure is only reported: the test does not need a
// working monitor, only its message catalogue), runs TestMachine on the logon and
// terminates the monitor. Prints "ok", or the failure text, on standard output. Returns
// the exit status: 0 when the logon works, 1 otherwise.
int RunPing(host::MonitorLibrary &library, const LogonOptions &logon);
