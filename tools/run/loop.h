// The third phase of a watch run: passes over the samples every 100 ms until the run's
// duration is over, Ctrl-C comes or standard output is lost. Each pass takes what the
// monitor's sampling thread has handed over, numbers it by cycle, keeps the figures the
// end needs (nothing that grows with the run) and hands it to the sinks. The server's
// version is read once the first cycle has reported.
#pragma once

#include "tools/report/chart_series.h"
#include "tools/run/cycles.h"
#include "tools/run/plan.h"
#include "tools/run/running_summary.h"
#include "tools/run/start.h"

#include <optional>
#include <vector>

// The wall clock in seconds since the epoch: the run's start and end times.
double WallClockNow();

// What the end of a run needs, kept as the samples pass.
struct RunTally {
    watch::CycleTracker cycles;
    watch::RunningSummary summary;
    std::optional<watch::ChartSeries> chart; // with --chart or --report
};

class WatchLoop {
public:
    WatchLoop(const WatchOptions &options, StartedRun &run);

    // Passes until the duration (0: none) is over, Ctrl-C, or standard output is lost.
    void Run(double duration);
    // One pass. finished: the run has ended, so its last cycle is complete too.
    void Pass(bool finished);

    const RunTally &tally() const { return tally_; }

private:
    void ReadServerVersion();

    StartedRun &run_;
    RunTally tally_;
    std::vector<watch::Sample> fresh_; // what arrived since the last pass
    bool versionRead_ = false;
};
