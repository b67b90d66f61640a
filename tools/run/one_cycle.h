// One sampling cycle of many measurements, for the verbs that only need to know what each
// gives now (check, browse): the measurements are activated as watch and serve activate
// them, one cycle of the monitor's own samples them all, and they are deactivated. A cycle
// batches what it can (one query for all the statistics of a view), so each measurement
// gets what it gets in a cycle of watch or serve.
#pragma once

#include "tools/host/library.h"
#include "tools/run/activation.h"

#include <string>
#include <vector>

namespace watch {

// What one measurement gave.
struct CycleOutcome {
    bool read = false;
    double value = 0; // when read
    std::string text; // when not: the monitor's text (of the sample or the activation)
};

// Activates every item (under its name led by "dbgauge: "), takes the first sample of each
// that arrives once all are active (the monitor's next cycle samples them all together),
// and deactivates them: one outcome per item, in order. A rate
// is read as its running total, so that one sample gives a value. An item without a sample
// after timeLimitSeconds gets a text saying so. The monitor's interval is the wait for
// that cycle: pace it (PaceMonitorAt) before InitMonitor to keep the wait short.
std::vector<CycleOutcome> SampleEachOnce(host::MonitorLibrary &library,
                                         const std::vector<WatchItem> &items,
                                         double timeLimitSeconds);

} // namespace watch
