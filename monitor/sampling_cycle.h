// One sampling cycle: the tables synchronised, then every active measurement sampled and
// reported in table order. Batched, the values are fetched first, per session in one
// round of work (oracle/value_batch.h), and then reported one after the other as if each
// had been sampled alone; one by one, each statement runs when its measurement is
// reported. Callbacks, record contents, rates, trace lines and the stop between two
// measurements are the same either way.
#pragma once

class MonitorSession;

enum class CycleMode { Batched, OneByOne };

// Takes the measurement lock for the whole cycle. Stops before the next measurement once
// a stop is requested; a measurement activated by a callback during the cycle is sampled
// in it.
void RunSamplingCycle(MonitorSession &session, CycleMode mode);
