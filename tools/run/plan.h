// The first phase of a watch run: what the command line asks for, every check of the
// options alone made before the library is loaded, so that a mistake costs nothing.
#pragma once

#include "tools/run/measurement_options.h"
#include "tools/run/thresholds.h"

#include <string>
#include <vector>

struct WatchOptions : MeasurementOptions {
    std::string duration = "0";
    std::vector<std::string> failIf;
    std::string csv, chart, report;
    bool plain = false;
    std::string format = "text"; // standard output: text, csv, jsonl, openmetrics or prometheus
    bool wide = false;           // CSV with one row per cycle
    std::string commandLine;     // as it may be shown: passwords hidden
};

// What the command line asks for, checked.
struct RunPlan : MeasurementPlan {
    double duration = 0; // 0: until Ctrl-C
    std::vector<watch::Threshold> thresholds;
};

// The watch verb's words for the measurement options.
extern const MeasurementHelp kWatchHelp;

// Prints text led by "watch: " on standard error; the usage exit status.
int WatchUsage(const std::string &text);

// Every check of the options alone; the usage exit status with the reason, or 0.
int PlanRun(const WatchOptions &options, RunPlan &plan);

// The measurement of every threshold, named in full or by its short name: the usage exit
// status when one names none (with the nearest names and every watched one) or several
// (with those), else 0.
int MatchThresholds(const std::vector<watch::Threshold> &thresholds,
                    const std::vector<std::string> &names, std::vector<size_t> &measurement);
