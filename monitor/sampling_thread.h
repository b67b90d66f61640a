// The sampling thread: once per sampling interval (SamplingRate seconds, or what
// DBGAUGE_SAMPLING_RATE sets) it samples each active measurement and reports the samples
// through their callbacks.
#pragma once

#include <chrono>

struct Module;

// Starts the sampling thread unless it runs. False when it cannot be started. The caller
// holds the measurement lock, so that two first activations start one thread.
bool StartSamplingThread(Module &module);

// Stops the sampling thread if it runs and waits for it to end: the thread stops between
// two measurements, and statements in flight are cancelled while it is waited for, so a
// hung server cannot hold the caller. Afterwards the thread and its event are released
// and a new activation starts a new thread. False, with the thread left as it is, when it
// had not ended by the deadline, or when called on the sampling thread itself (there it
// only requests the stop).
bool StopSamplingThread(Module &module, std::chrono::steady_clock::time_point deadline =
                                            std::chrono::steady_clock::time_point::max());
