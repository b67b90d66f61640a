// The start of a watch run, step by step.
#include "tools/run/start.h"

#include "platform/paths.h"
#include "tools/browse/session.h"
#include "tools/host/install_layout.h"
#include "tools/host/messages.h"
#include "tools/metrics/series.h"
#include "tools/run/activation.h"
#include "tools/run/interruption.h"
#include "tools/run/interval.h"
#include "tools/run/picked_measurements.h"
#include "tools/run/statement_check.h"
#include "tools/sinks/csv_writer.h"
#include "tools/sinks/exposition_writer.h"
#include "tools/sinks/jsonl_writer.h"
#include "tools/sinks/table_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool IsExposition(const WatchOptions &options) {
    return options.format == "openmetrics" || options.format == "prometheus";
}

// The monitor started and the measurements gathered: --measure, --counters, then the
// picks in their order, the first of them at firstPicked.
int StartMonitor(const WatchOptions &options, const RunPlan &plan,
                 const FailureReporter &reporter, RunStart &monitor, size_t &firstPicked) {
    // Every sample comes from the monitor's own batched cycle, which --interval paces:
    // every rate is then one over the run's interval, and a cycle costs the server what
    // the monitor's cycle costs. The monitor reads the pace at InitMonitor.
    if (plan.interval)
        watch::PaceMonitorAt(*plan.interval);
    if (const int status = StartRun({"watch", &options, plan.measures, host::kExitFailed},
                                    reporter, monitor))
        return status;
    firstPicked = monitor.items.size();
    if (plan.picks.empty())
        return 0;
    return PickItems("watch", monitor.library, monitor.work, plan.picks, monitor.logonString,
                     reporter, monitor.items);
}

// The exposition exports a statistic that counts up as its running total, as serve does:
// each rate's value string becomes its total's before anything runs. The series, or none
// when the run writes no exposition.
std::vector<metrics::Series> ExportedSeries(const WatchOptions &options, RunStart &monitor) {
    if (!IsExposition(options))
        return {};
    auto series = metrics::SeriesOfItems(monitor.items, ServerForDisplay(monitor.shownServer),
                                         DatabaseOf(options.logon));
    metrics::UseRunningTotals(monitor.items);
    return series;
}

// Every --measure statement is tested and runs once before the run, as a pick is checked
// when it is picked: one that gives no number would only fail, or read as a wrong number,
// in every cycle. Ctrl-C during a trial ends the run before anything is activated.
int TryStatements(const RunPlan &plan, const FailureReporter &reporter, StartedRun &run) {
    const auto &items = run.monitor.items;
    std::unique_ptr<watch::StatementCheck> check;
    if (!plan.measures.empty()) {
        // The statements' test runs with the client beside the monitor library, on the
        // run's logon.
        const Logon &logon = run.monitor.resolved;
        check = std::make_unique<watch::StatementCheck>(
            platform::DirectoryOf(run.monitor.library.path()),
            LogonFields{logon.server, logon.user, logon.password});
    }
    run.trial.emplace(run.monitor.library,
                      std::vector<watch::WatchItem>(items.begin(),
                                                    items.begin() + plan.measures.size()),
                      std::move(check));
    const auto failure = run.trial->Wait(watch::Interrupted);
    if (!failure)
        return 0;
    const std::string &name = items[failure->index].name;
    const int status = reporter.Report(failure->text, "--measure " + name + ": ");
    if (status == host::kExitCannotConnect)
        return status;
    std::fprintf(stderr, "watch: nothing was activated; fix the statement of --measure %s\n",
                 name.c_str());
    return host::kExitUsage;
}

// The interval the monitor samples the run at: --interval, else the monitor's own.
double IntervalOf(const RunPlan &plan, const std::string &libraryPath) {
    if (plan.interval)
        return *plan.interval;
    return watch::MonitorInterval(host::LayoutFor(libraryPath).configuration);
}

watch::RunDetails DetailsOf(const WatchOptions &options, const RunPlan &plan,
                            const RunStart &monitor, size_t firstPicked) {
    watch::RunDetails details;
    details.server = ServerForDisplay(monitor.shownServer);
    details.user = monitor.shownUser;
    details.libraryPath = options.library;
    details.interval = IntervalOf(plan, options.library);
    details.commandLine = options.commandLine;
    for (size_t i = 0; i < monitor.items.size(); ++i) {
        details.names.push_back(monitor.items[i].name);
        details.valueStrings.push_back(monitor.items[i].valueString);
        watch::PickedName picked;
        if (i >= firstPicked && i - firstPicked < plan.picks.size())
            browse::ParsePick(plan.picks[i - firstPicked], picked.object, picked.counter,
                              picked.instance);
        details.picked.push_back(picked);
    }
    return details;
}

// Every measurement activated, unless Ctrl-C came first; each failure reported. The
// status when none could be activated (kExitCannotConnect when none could log on), else 0.
int Activate(const FailureReporter &reporter, StartedRun &run) {
    const auto &items = run.monitor.items;
    run.log.emplace(run.details.names);
    if (!watch::Interrupted())
        run.failures = watch::ActivateAll(run.monitor.library, items, *run.log);
    int status = host::kExitCannotConnect;
    for (const auto &failure : run.failures) {
        status = std::min(status, reporter.Report(failure.text, items[failure.index].name +
                                                                    " could not be activated: "));
    }
    return run.failures.size() == items.size() ? status : 0;
}

// The CSV file, and the one sink on standard output: the live view, the samples as CSV or
// JSON lines, or the exposition at the end (the texts for a person then go to standard
// error). The status when the CSV file cannot be written, else 0.
int OpenSinks(const WatchOptions &options, std::vector<metrics::Series> exported,
              StartedRun &run) {
    const std::vector<std::string> &names = run.details.names;
    const auto csvLayout = options.wide ? watch::CsvLayout::Wide : watch::CsvLayout::Long;
    if (!options.csv.empty()) {
        auto csv = std::make_unique<watch::CsvWriter>(options.csv, names, csvLayout);
        if (!csv->ok()) {
            std::fprintf(stderr, "watch: cannot write %s\n", options.csv.c_str());
            return host::kExitFailed;
        }
        run.outputs.AddFile(std::move(csv));
    }
    if (options.format == "csv") {
        run.outputs.SetStandardOutput(std::make_unique<watch::CsvWriter>(stdout, names, csvLayout));
    } else if (options.format == "jsonl") {
        run.outputs.SetStandardOutput(
            std::make_unique<watch::JsonlWriter>(stdout, names, run.details.picked));
    } else if (IsExposition(options)) {
        const auto format = options.format == "prometheus"
                                ? metrics::ExpositionFormat::PrometheusText
                                : metrics::ExpositionFormat::OpenMetrics;
        run.outputs.SetStandardOutput(
            std::make_unique<watch::ExpositionWriter>(stdout, std::move(exported), format));
    } else {
        const bool redraw =
            !options.plain && isatty(STDOUT_FILENO) && std::getenv("TERM") != nullptr;
        auto view = std::make_unique<watch::TableView>(stdout, names, redraw);
        watch::TableView *shown = view.get();
        run.outputs.SetStandardOutput(std::move(view), shown);
    }
    return 0;
}

} // namespace

int StartWatch(const WatchOptions &options, const RunPlan &plan, StartedRun &run) {
    const FailureReporter reporter("watch", options.library, options.logon);
    size_t firstPicked = 0;
    if (const int status = StartMonitor(options, plan, reporter, run.monitor, firstPicked))
        return status;
    std::vector<metrics::Series> exported = ExportedSeries(options, run.monitor);
    // Ctrl-C and SIGTERM end the run from here on, the trial of the statements included.
    watch::CatchInterruptions();
    if (const int status = TryStatements(plan, reporter, run))
        return status;
    run.details = DetailsOf(options, plan, run.monitor, firstPicked);
    std::vector<size_t> thresholdMeasurements;
    if (const int status =
            MatchThresholds(plan.thresholds, run.details.names, thresholdMeasurements))
        return status;
    run.thresholds.emplace(plan.thresholds, thresholdMeasurements);
    if (const int status = Activate(reporter, run))
        return status;
    return OpenSinks(options, std::move(exported), run);
}
