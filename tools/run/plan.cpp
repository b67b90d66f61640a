// The plan of a watch run: the options checked before anything is loaded.
#include "tools/run/plan.h"

#include "tools/browse/nearest_names.h"
#include "tools/host/messages.h"
#include "tools/run/interval.h"
#include "tools/run/output_files.h"

#include <algorithm>
#include <cstdio>

// Watch's texts for the shared options. uniqueNames is false, so two --measure of one name are
// both activated.
const MeasurementHelp kWatchHelp{
    "a name of your own and the value string "
    "(\"1\" + statement for a value, \"2\" + statement for a rate per second)",
    "a measurement picked by name through the "
    "monitor's browse interface (e.g. \"V$SYSSTAT/user commits/1/dbgauge\"); "
    "checked against what the database lists before the run",
    "a counters document of \"dbgauge prepare\": activate each of its counters "
    "under its OnlinePresentationName, with the logon of its monitor data",
    "a rate per second",
    false};

int WatchUsage(const std::string &text) {
    std::fprintf(stderr, "watch: %s\n", text.c_str());
    return host::kExitUsage;
}

// The checks run in this order: duration, measurement options, something to watch, thresholds,
// --wide, chart name, writable paths. The first failure prints its reason and returns the usage
// status, so plan may be partly filled.
int PlanRun(const WatchOptions &options, RunPlan &plan) {
    const auto duration = watch::ParseDuration(options.duration);
    if (!duration)
        return WatchUsage("--duration needs a finite number of seconds, 0 or more (0: until "
                          "Ctrl-C), or a number with its unit (30s, 5m, 1h), not \"" +
                          options.duration + "\"");
    plan.duration = *duration;
    if (const int status = PlanMeasurements("watch", options, kWatchHelp, plan))
        return status;
    // --counters is checked only for being given; its file is read later, at the start.
    if (plan.measures.empty() && plan.picks.empty() && options.counters.empty())
        return WatchUsage("nothing to watch: give at least one --measure NAME=VALUESTRING, "
                          "--pick OBJECT/COUNTER/INSTANCE or --counters FILE");
    // Each --fail-if is parsed in order, and ParseThreshold's error text is printed as it stands.
    for (const std::string &text : options.failIf) {
        std::string error;
        auto threshold = watch::ParseThreshold(text, error);
        if (!threshold)
            return WatchUsage(error);
        plan.thresholds.push_back(std::move(*threshold));
    }
    // --wide needs CSV somewhere: either a --csv file or standard output in csv format.
    if (options.wide && options.csv.empty() && options.format != "csv")
        return WatchUsage("--wide lays out CSV: give it with --csv FILE or --format csv");
    // The chart's name is checked before its path, so a wrong suffix gets this message rather than
    // a write error.
    if (!options.chart.empty() && !watch::IsSvgName(options.chart))
        return WatchUsage("--chart " + options.chart + ": the chart is written as SVG only; "
                          "give a name that ends in .svg (a browser shows it; "
                          "rsvg-convert -o run.png run.svg makes a PNG of it)");
    // Paths are tested in the order csv, chart, report, and the first unwritable one is reported.
    // CanWrite may create and remove a file, so this check touches the file system.
    for (const std::string *path : {&options.csv, &options.chart, &options.report}) {
        std::string reason;
        if (!path->empty() && !watch::CanWrite(*path, reason))
            return WatchUsage("cannot write " + *path + ": " + reason);
    }
    return 0;
}

// Appends, in threshold order, the index of the one name each threshold matches. It stops at the
// first threshold that matches none or several.
int MatchThresholds(const std::vector<watch::Threshold> &thresholds,
                    const std::vector<std::string> &names, std::vector<size_t> &measurement) {
    for (const watch::Threshold &threshold : thresholds) {
        const std::vector<size_t> matches = watch::MatchThreshold(threshold.name, names);
        if (matches.size() == 1) {
            measurement.push_back(matches.front());
            continue;
        }
        std::string listed;
        // With no match every watched name is listed; with several, only the matching ones. For
        // names a, b, c and matches 0 and 2, it lists a and c.
        for (size_t i = 0; i < names.size(); ++i) {
            if (matches.empty() || std::find(matches.begin(), matches.end(), i) != matches.end())
                listed += "\n  " + names[i];
        }
        const std::string named =
            "--fail-if \"" + threshold.text + "\" names \"" + threshold.name + "\", which ";
        if (!matches.empty())
            return WatchUsage(named +
                              "names several watched measurements; give one in full:" + listed);
        // The hint comes from the names nearest to the threshold's name; an empty hint adds
        // nothing to the text.
        const std::string hint = browse::DidYouMean(browse::NearestNames(threshold.name, names));
        return WatchUsage(named + "is not watched" + (hint.empty() ? "" : "; " + hint) +
                          "\nthe watched measurements:" + listed);
    }
    return 0;
}
