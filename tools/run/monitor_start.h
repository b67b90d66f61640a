// The start that the verbs which sample share (watch, serve): the monitor library loaded,
// the logon resolved, the monitor initialised with the browse callback for the picks to
// come, and the measurements of --measure and --counters gathered, each with the logon
// string of the run. The monitor ends when the start is destroyed, on every path out of
// the verb.
#pragma once

#include "tools/browse/session.h"
#include "tools/host/library.h"
#include "tools/host/monitor_session.h"
#include "tools/logon/logon_options.h"
#include "tools/run/activation.h"
#include "tools/run/measurement_options.h"

#include <string>
#include <vector>

// What a verb asks of the start.
struct RunRequest {
    const char *verb;                       // leads every text
    const MeasurementOptions *options;      // --library, the logon, --counters
    std::vector<watch::WatchItem> measures; // --measure as planned, without logon strings
    int failedStatus;                       // the status when the monitor cannot be used
};

// What the start yields. Built in place and never moved: the monitor holds the address
// of its browse work as the host value of its callback.
struct RunStart {
    host::MonitorLibrary library;
    host::MonitorSession session{library};
    browse::BrowseWork work;
    Logon resolved;
    std::string logonString;
    // The measurements of --measure, then those of the counters document, in that order.
    std::vector<watch::WatchItem> items;
    // Who the run watches, for its texts: the counters document's logon when the command
    // line names none.
    std::string shownServer, shownUser;

    RunStart() = default;
    RunStart(const RunStart &) = delete;
    RunStart &operator=(const RunStart &) = delete;
};

// Runs the start. 0, or the status to end the verb with, its text printed (the reporter's
// texts for a logon that fails, failedStatus when the library, InitMonitor or the counters
// document cannot be used).
int StartRun(const RunRequest &request, const FailureReporter &reporter, RunStart &start);
