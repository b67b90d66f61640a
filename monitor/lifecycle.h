// The monitor's set-up and teardown beyond the two exports: what happens when the host
// unloads the library, or ends its process, without TerminateMonitor.
#pragma once

// Shuts the monitor down as TerminateMonitor would, if it is initialised or its sampling
// thread runs; nothing otherwise. Inside a call into the monitor (the host ended its
// process from a value callback, on the sampling thread or inside a pull), or when other
// calls or the sampling thread do not end within a few seconds, it only asks the thread
// to stop and leaves the monitor as it is for the process to end; at once when the system
// has already ended the other threads (Windows, at the end of the process, where the
// DLL's sampling thread holds the DLL loaded, so that only the process's end or
// TerminateMonitor ends it). Then it returns false,
// now and at every later call, and nothing of the monitor may be destroyed.
bool ShutDownLeftRunning();

// Makes sure that the monitor is shut down when the process ends (or the library is
// unloaded) without TerminateMonitor. Called after each successful logon of an
// activation: the shutdown is then registered after everything the client library
// registered for the end of the process, so it runs before any of that is torn down.
// Registers at most once per InitMonitor.
void ArmShutDownAtExit();
