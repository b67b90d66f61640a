// The second phase of a watch run: the monitor started as serve starts it (the library, the
// logon, InitMonitor, the measurements of --measure and --counters), the picks checked
// and added, the --measure statements tried once, the run's details gathered, the
// thresholds matched to the measurements, everything activated and the sinks opened.
// Ctrl-C and SIGTERM are caught from the statements' trial on.
#pragma once

#include "tools/run/monitor_start.h"
#include "tools/run/plan.h"
#include "tools/run/run_details.h"
#include "tools/run/sample_log.h"
#include "tools/run/thresholds.h"
#include "tools/run/trial_run.h"
#include "tools/sinks/outputs.h"

#include <optional>
#include <vector>

// What the start hands on to the loop and the finish. Built in place and never moved, as
// the monitor holds addresses inside it; its members are destroyed in the order that
// ends a run safely.
struct StartedRun {
    // First, so that it goes last: the monitor's sampling thread hands it samples until
    // the session has ended.
    std::optional<watch::SampleLog> log;
    RunStart monitor;
    // Joined when it goes, after the session has ended and cancelled its statement.
    std::optional<watch::TrialRun> trial;
    watch::RunDetails details;
    std::optional<watch::ThresholdWatch> thresholds;
    std::vector<watch::ActivationFailure> failures; // the measurements not activated
    watch::Outputs outputs;

    StartedRun() = default;
    StartedRun(const StartedRun &) = delete;
    StartedRun &operator=(const StartedRun &) = delete;
};

// Runs the start. 0, or the status to end the verb with, its reason printed.
int StartWatch(const WatchOptions &options, const RunPlan &plan, StartedRun &run);
