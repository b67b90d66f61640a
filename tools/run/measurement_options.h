// What the verbs that sample (watch, serve) measure and how often, as the command line
// gives it: --library, the logon options, --measure, --pick, --pick-file, --counters and
// --interval, registered and checked in one place.
#pragma once

#include "tools/logon/logon_options.h"
#include "tools/run/activation.h"
#include "tools/verbs/verb.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

struct MeasurementOptions : HostOptions {
    std::vector<std::string> measures; // NAME=VALUESTRING
    std::vector<std::string> picks;    // OBJECT/COUNTER/INSTANCE
    std::string pickFile;
    std::string counters; // a counters document of "dbgauge prepare"
    std::string interval;
};

// The verb's own words for its options.
struct MeasurementHelp {
    const char *measure;     // --measure
    const char *pick;        // --pick
    const char *counters;    // --counters
    const char *rateMode;    // what the mode "2" of a value string means to the verb
    bool uniqueNames;        // two --measure of one name are refused
};

// The options checked: the interval to pace the monitor at (none: the monitor's own), the
// picks without repeats in their order (--pick, then the pick file), and the --measure
// items without their logon string.
struct MeasurementPlan {
    std::optional<double> interval;
    std::vector<std::string> picks;
    std::vector<watch::WatchItem> measures;
};

// Registers the options in options, with the library's default path.
void AddMeasurementOptions(CLI::App &command, MeasurementOptions &options,
                           const MeasurementHelp &help);

// Checks them. 0, or kExitUsage with the reason printed on standard error led by the verb.
int PlanMeasurements(const char *verb, const MeasurementOptions &options,
                     const MeasurementHelp &help, MeasurementPlan &plan);
