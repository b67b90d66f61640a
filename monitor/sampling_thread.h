// The sampling thread: once per sampling interval (SamplingRate seconds, or what
// DBGAUGE_SAMPLING_RATE sets) it samples each active measurement and reports the samples
// through their callbacks.
#pragma once

struct Module;

// Starts the sampling thread unless it runs. False when it cannot be started. The caller
// holds the measurement lock, so that two first activations start one thread.
bool StartSamplingThread(Module &module);

// Stops the sampling thread if it runs and waits for it to end: the thread stops between
// two measurements, and statements in flight are cancelled while it is waited for, so a
// hung server cannot hold the caller. Called on a host thread, never on the sampling
// thread itself (there it only requests the stop). Afterwards the thread and its event
// are released and a new activation starts a new thread.
void StopSamplingThread(Module &module);
