// Where a watch run's samples go while it runs: the live view, CSV (a file or standard
// output), JSON lines and the exposition each implement this one interface. The run's loop
// hands every sink the samples of each pass, numbered by their cycle, then each cycle that
// has completed, and once the run has ended, its details and summary.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/running_summary.h"
#include "tools/run/sample_log.h"

#include <string>
#include <vector>

namespace watch {

// The run as it ended, for the sinks that write something of the whole run.
struct RunEnd {
    const RunDetails &details;
    const std::vector<Statistics> &statistics;
};

class Sink {
public:
    virtual ~Sink() = default;

    // The samples that arrived since the last call, in arrival order.
    virtual void Take(const std::vector<Sample> &samples) = 0;
    // A sampling cycle that has completed: the next one has begun, or the run has ended.
    virtual void TakeCycle(const Cycle &cycle) { (void)cycle; }
    // The run has ended and every sample was taken. A sink that writes its whole output
    // here (the exposition) checks that it reached its reader: the reason it did not, or
    // "". The others' last writes are checked with the rest of standard output at exit.
    virtual std::string End(const RunEnd &end) = 0;
};

} // namespace watch
