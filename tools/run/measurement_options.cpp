// The measurement options of watch and serve.
#include "tools/run/measurement_options.h"

#include "tools/browse/session.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/run/interval.h"
#include "tools/text/value_format.h"

#include <algorithm>
#include <cstdio>

// Registers the shared options on command, each bound to its field of options, so options must
// stay alive until the command line is parsed. Texts that differ by verb come from help; the
// --pick-file and --interval texts are fixed here.
void AddMeasurementOptions(CLI::App &command, MeasurementOptions &options,
                           const MeasurementHelp &help) {
    // The host options go on the same object through its HostOptions base, ahead of the
    // measurement options.
    AddHostOptions(command, options);
    command.add_option("--measure", options.measures, help.measure)
        ->option_text("NAME=VALUESTRING");
    command.add_option("--pick", options.picks, help.pick)->option_text("OBJECT/COUNTER/INSTANCE");
    command.add_option("--pick-file", options.pickFile,
                       "a file of picks, one OBJECT/COUNTER/INSTANCE per line ('#' comments)")
        ->option_text("FILE");
    command.add_option("--counters", options.counters, help.counters)->option_text("FILE");
    command.add_option("--interval", options.interval,
                       "the seconds between samples: the monitor's sampling cycle runs at this "
                       "interval (default: the monitor's SamplingRate of its dbgauge.cfg)")
        ->option_text("SECONDS");
}

// The checks run in this order: interval, pick file, picks, then each --measure. The first failure
// prints its reason and returns kExitUsage, leaving plan partly filled. plan's vectors are
// appended to and never cleared.
int PlanMeasurements(const char *verb, const MeasurementOptions &options,
                     const MeasurementHelp &help, MeasurementPlan &plan) {
    // Prints "verb: text" on standard error and yields kExitUsage, so each check can return it
    // directly.
    auto usage = [verb](const std::string &text) {
        std::fprintf(stderr, "%s: %s\n", verb, text.c_str());
        return host::kExitUsage;
    };
    // An empty --interval leaves plan.interval unset, so the monitor keeps its own rate.
    if (!options.interval.empty()) {
        plan.interval = watch::ParseInterval(options.interval);
        if (!plan.interval)
            return usage("--interval needs a number of seconds from " +
                         watch::ValueText(watch::MinimumInterval()) + " to " +
                         watch::ValueText(watch::MaximumInterval()) + ", not \"" +
                         options.interval + "\"");
    }
    // The --pick values come first, so the pick file's lines follow them in plan.picks.
    std::vector<std::string> picks = options.picks;
    std::string error;
    if (!options.pickFile.empty() && !browse::ReadPickFile(options.pickFile, picks, error))
        return usage(error);
    // The monitor keeps one measurement per pick: a pick given twice is measured once.
    for (const std::string &pick : picks) {
        // The linear search keeps each pick's first position: a, b, a gives a, b.
        if (std::find(plan.picks.begin(), plan.picks.end(), pick) == plan.picks.end())
            plan.picks.push_back(pick);
    }
    for (const std::string &measure : options.measures) {
        watch::WatchItem item;
        // The item gets its name and value string only; the logon string is left empty here.
        if (!watch::ParseMeasureOption(measure, item.name, item.valueString))
            return usage(std::string("--measure needs NAME=VALUESTRING, the value string led by "
                                     "its mode (1 for a value, 2 for ") +
                         help.rateMode + ") and a statement, not \"" + measure + "\"");
        const auto named = [&item](const watch::WatchItem &earlier) {
            return earlier.name == item.name;
        };
        // Names are compared only when help.uniqueNames is set; with watch's kWatchHelp it is
        // false, so two items of one name are both kept.
        if (help.uniqueNames && std::any_of(plan.measures.begin(), plan.measures.end(), named))
            return usage("--measure " + item.name + " is given twice: each needs a name of its own");
        plan.measures.push_back(std::move(item));
    }
    return 0;
}
