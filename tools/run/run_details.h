// What a watch run was, for the views and the files written at its end: the details a
// person attaches to a load-test report, and the figures of its sampling cycles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace watch {

// One sampling cycle as the host saw it: when it began (its first sample's time, seconds
// since the epoch), how long it took from then until its last sample was handed over, and
// whether it began later than the interval allowed (a cycle that overran, or a host that
// fell behind).
struct Cycle {
    size_t number = 0; // 1 for the first cycle of the run
    double start = 0;
    double seconds = 0;
    bool late = false;
};

// The figures of a run's cycles: how many, the mean and longest spread of their sample
// times, and how many began late.
struct CycleFigures {
    size_t cycles = 0;
    double meanSeconds = 0, maxSeconds = 0;
    size_t late = 0;
};

// The object, counter and instance of a measurement picked by name
// ("OBJECT/COUNTER/INSTANCE"); all empty for one of the user's own (--measure) or of a
// counters document.
struct PickedName {
    std::string object, counter, instance;
    bool picked() const { return !object.empty(); }
};

// A --fail-if threshold and how the run fared against it.
struct ThresholdOutcome {
    std::string text;        // as the user wrote it
    std::string measurement; // the full name of the measurement it watches
    std::string comparison;  // ">", "<", ">=" or "<="
    double limit = 0;
    bool crossed = false;
    double firstTime = 0, firstValue = 0; // of the first good sample that crossed it
};

struct RunDetails {
    std::string server;        // as given (host[:port][/db] or a connection string), no password
    std::string user;
    std::string serverVersion; // as the server reports it; empty when unknown
    std::string libraryPath;   // the monitor library that was loaded
    double start = 0, end = 0; // seconds since the epoch
    double interval = 0;       // seconds between cycles
    std::vector<std::string> names;        // the watched measurements, in the order picked
    std::vector<std::string> valueStrings; // the value string of each, same order
    std::vector<PickedName> picked;        // of each, same order; may be shorter (not picked)
    std::vector<ThresholdOutcome> thresholds;
    // The command line that started the run, each password in it replaced by "********".
    std::string commandLine;
    CycleFigures cycles;
    // The signal that cut the run short (SIGINT for Ctrl-C, SIGTERM); 0 when it ran until
    // its duration was over or standard output was lost.
    int interruptedBy = 0;
};

} // namespace watch
