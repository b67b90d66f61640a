// dbgauge watch: activates measurements given as value strings, picks or a counters
// document, shows their samples live and, at the end, a summary per measurement, with the
// samples in a CSV file, a chart and a report when asked, or the samples as CSV or JSON
// lines on standard output for scripts. Every mistake a user can make on the
// command line is found before anything is activated.
#include "tools/browse/nearest_names.h"
#include "tools/browse/session.h"
#include "tools/commands.h"
#include "tools/help_format.h"
#include "tools/host/install_layout.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/logon_options.h"
#include "tools/measurement_options.h"
#include "tools/metrics/exposition.h"
#include "tools/metrics/series.h"
#include "tools/picked_measurements.h"
#include "tools/run_start.h"
#include "tools/watch/activation.h"
#include "tools/watch/chart_series.h"
#include "tools/watch/csv_writer.h"
#include "tools/watch/cycles.h"
#include "tools/watch/html_report.h"
#include "tools/watch/interval.h"
#include "tools/watch/jsonl_writer.h"
#include "tools/watch/output_files.h"
#include "tools/watch/run_details.h"
#include "tools/watch/running_summary.h"
#include "tools/watch/sample_log.h"
#include "tools/watch/server_version.h"
#include "tools/watch/summary.h"
#include "tools/watch/svg_chart.h"
#include "tools/watch/table_view.h"
#include "tools/watch/thresholds.h"
#include "tools/watch/trial_run.h"
#include "tools/watch/value_format.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMeasurementsFailed = host::kExitFailed;
constexpr int kUsage = host::kExitUsage;
constexpr int kCannotConnect = host::kExitCannotConnect;

std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted = true; }

struct WatchOptions : MeasurementOptions {
    std::string duration = "0";
    std::vector<std::string> failIf;
    std::string csv, chart, report;
    bool plain = false;
    std::string format = "text"; // standard output: text, csv, jsonl, openmetrics or prometheus
    bool wide = false;           // CSV with one row per cycle
    std::string commandLine;     // as it may be shown: passwords hidden
};

// What the command line asks for, checked before the library is loaded.
struct RunPlan : MeasurementPlan {
    double duration = 0; // 0: until Ctrl-C
    std::vector<watch::Threshold> thresholds;
};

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

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int Usage(const std::string &text) {
    std::fprintf(stderr, "watch: %s\n", text.c_str());
    return kUsage;
}

// Every check of the options alone; kUsage with the reason, or 0.
int PlanRun(const WatchOptions &options, RunPlan &plan) {
    const auto duration = watch::ParseDuration(options.duration);
    if (!duration)
        return Usage("--duration needs a finite number of seconds, 0 or more (0: until "
                     "Ctrl-C), or a number with its unit (30s, 5m, 1h), not \"" +
                     options.duration + "\"");
    plan.duration = *duration;
    if (const int status = PlanMeasurements("watch", options, kWatchHelp, plan))
        return status;
    if (plan.measures.empty() && plan.picks.empty() && options.counters.empty())
        return Usage("nothing to watch: give at least one --measure NAME=VALUESTRING, "
                     "--pick OBJECT/COUNTER/INSTANCE or --counters FILE");
    for (const std::string &text : options.failIf) {
        std::string error;
        auto threshold = watch::ParseThreshold(text, error);
        if (!threshold)
            return Usage(error);
        plan.thresholds.push_back(std::move(*threshold));
    }
    if (options.wide && options.csv.empty() && options.format != "csv")
        return Usage("--wide lays out CSV: give it with --csv FILE or --format csv");
    for (const std::string *path : {&options.csv, &options.chart, &options.report}) {
        std::string reason;
        if (!path->empty() && !watch::CanWrite(*path, reason))
            return Usage("cannot write " + *path + ": " + reason);
    }
    return 0;
}

// The measurement of every threshold, named in full or by its short name; kUsage when one
// names none (with the nearest names and every watched one) or several (with those).
int MatchThresholds(const std::vector<watch::Threshold> &thresholds,
                    const std::vector<std::string> &names, std::vector<size_t> &measurement) {
    for (const watch::Threshold &threshold : thresholds) {
        const std::vector<size_t> matches = watch::MatchThreshold(threshold.name, names);
        if (matches.size() == 1) {
            measurement.push_back(matches.front());
            continue;
        }
        std::string listed;
        for (size_t i = 0; i < names.size(); ++i) {
            if (matches.empty() || std::find(matches.begin(), matches.end(), i) != matches.end())
                listed += "\n  " + names[i];
        }
        const std::string named =
            "--fail-if \"" + threshold.text + "\" names \"" + threshold.name + "\", which ";
        if (!matches.empty())
            return Usage(named + "names several watched measurements; give one in full:" + listed);
        const std::string hint = browse::DidYouMean(browse::NearestNames(threshold.name, names));
        return Usage(named + "is not watched" + (hint.empty() ? "" : "; " + hint) +
                     "\nthe watched measurements:" + listed);
    }
    return 0;
}

// The interval the monitor samples the run at: --interval, else the monitor's own.
double IntervalOf(const RunPlan &plan, const std::string &libraryPath) {
    if (plan.interval)
        return *plan.interval;
    return watch::MonitorInterval(host::LayoutFor(libraryPath).configuration);
}

// The measurements that failed and the thresholds that were crossed, after the summary
// table; true when there was any.
bool PrintFailures(std::FILE *out, const std::vector<std::string> &names,
                   const std::vector<watch::Statistics> &statistics,
                   const std::vector<watch::ThresholdWatch::Crossing> &crossings) {
    bool any = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const watch::Statistics &s = statistics[i];
        if (s.errors == 0)
            continue;
        std::fprintf(out, "Failed: %s: %zu of %zu samples; last error: %s\n", names[i].c_str(),
                    s.errors, s.errors + s.samples, s.lastError.c_str());
        any = true;
    }
    for (const auto &crossing : crossings) {
        std::fprintf(out, "Threshold crossed: %s first at %s with %s\n",
                    crossing.threshold->text.c_str(), watch::ClockText(crossing.time).c_str(),
                    watch::ValueText(crossing.value).c_str());
        any = true;
    }
    return any;
}

int RunWatch(const WatchOptions &options) {
    RunPlan plan;
    if (const int status = PlanRun(options, plan))
        return status;
    // Every sample comes from the monitor's own batched cycle, which --interval paces:
    // every rate is then one over the run's interval, and a cycle costs the server what
    // the monitor's cycle costs. The monitor reads the pace at InitMonitor.
    if (plan.interval)
        watch::PaceMonitorAt(*plan.interval);

    const FailureReporter reporter("watch", options.library, options.logon);
    RunStart start;
    if (const int status = StartRun({"watch", &options, plan.measures, kMeasurementsFailed},
                                    reporter, start))
        return status;
    host::MonitorLibrary &library = start.library;
    std::vector<watch::WatchItem> &items = start.items;
    const std::string &logon = start.logonString;
    const std::string &shownServer = start.shownServer, &shownUser = start.shownUser;
    const size_t firstPicked = items.size(); // the picks follow, in their order
    if (!plan.picks.empty()) {
        if (const int status =
                PickItems("watch", library, start.work, plan.picks, logon, reporter, items))
            return status;
    }
    // The exposition exports a statistic that counts up as its running total, as serve
    // does: each rate's value string becomes its total's before anything runs.
    const bool exposition = options.format == "openmetrics" || options.format == "prometheus";
    std::vector<metrics::Series> exported;
    if (exposition) {
        exported = metrics::SeriesOfItems(items, ServerForDisplay(shownServer),
                                          DatabaseOf(options.logon));
        metrics::UseRunningTotals(items);
    }
    // Ctrl-C and SIGTERM end the run from here on, the trial of the statements included.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Every --measure statement runs once before the run, as a pick is checked when it is
    // picked: one that fails would only fail in every cycle. Ctrl-C during a trial ends
    // the run before anything is activated.
    watch::TrialRun trial(library, {items.begin(), items.begin() + plan.measures.size()});
    if (const auto failure = trial.Wait([] { return interrupted.load(); })) {
        const std::string &name = items[failure->index].name;
        const int status = reporter.Report(failure->text, "--measure " + name + ": ");
        if (status == kCannotConnect)
            return status;
        std::fprintf(stderr, "watch: nothing was activated; fix the statement of --measure %s\n",
                     name.c_str());
        return kUsage;
    }

    watch::RunDetails details;
    details.server = ServerForDisplay(shownServer);
    details.user = shownUser;
    details.libraryPath = options.library;
    details.interval = IntervalOf(plan, options.library);
    details.commandLine = options.commandLine;
    for (size_t i = 0; i < items.size(); ++i) {
        details.names.push_back(items[i].name);
        details.valueStrings.push_back(items[i].valueString);
        watch::PickedName picked;
        if (i >= firstPicked && i - firstPicked < plan.picks.size())
            browse::ParsePick(plan.picks[i - firstPicked], picked.object, picked.counter,
                              picked.instance);
        details.picked.push_back(picked);
    }
    const std::vector<std::string> &names = details.names;
    std::vector<size_t> thresholdMeasurements;
    if (const int status = MatchThresholds(plan.thresholds, names, thresholdMeasurements))
        return status;
    watch::ThresholdWatch thresholds(plan.thresholds, thresholdMeasurements);

    watch::SampleLog log(names);
    const auto failures = interrupted ? std::vector<watch::ActivationFailure>{}
                                      : watch::ActivateAll(library, items, log);
    int activationStatus = kCannotConnect;
    for (const auto &failure : failures) {
        activationStatus = std::min(
            activationStatus,
            reporter.Report(failure.text, items[failure.index].name + " could not be activated: "));
    }
    if (failures.size() == items.size())
        return activationStatus; // kCannotConnect when no item could log on
    const auto csvLayout = options.wide ? watch::CsvLayout::Wide : watch::CsvLayout::Long;
    std::unique_ptr<watch::CsvWriter> csv;
    if (!options.csv.empty()) {
        csv = std::make_unique<watch::CsvWriter>(options.csv, names, csvLayout);
        if (!csv->ok()) {
            std::fprintf(stderr, "watch: cannot write %s\n", options.csv.c_str());
            return kMeasurementsFailed;
        }
    }
    // Standard output carries the live view, the samples as CSV or JSON lines, or the
    // exposition at the end; the texts for a person then go to standard error.
    std::optional<watch::TableView> view;
    std::unique_ptr<watch::CsvWriter> stdoutCsv;
    std::unique_ptr<watch::JsonlWriter> jsonl;
    if (options.format == "csv") {
        stdoutCsv = std::make_unique<watch::CsvWriter>(stdout, names, csvLayout);
    } else if (options.format == "jsonl") {
        jsonl = std::make_unique<watch::JsonlWriter>(stdout, names, details.picked);
    } else if (!exposition) {
        const bool redraw = !options.plain && isatty(STDOUT_FILENO) && std::getenv("TERM") != nullptr;
        view.emplace(stdout, names, redraw);
    }
    // What the end of the run needs, kept as the samples pass: nothing grows with the run.
    watch::CycleTracker cycles(details.interval);
    watch::RunningSummary summary(names.size());
    std::optional<watch::ChartSeries> chartSeries;
    if (!options.chart.empty() || !options.report.empty())
        chartSeries.emplace(names.size(), details.interval);
    std::vector<metrics::SeriesState> exportedStates(exported.size());
    std::vector<watch::Sample> fresh; // what arrived since the last pass
    bool finished = false;
    details.start = Now();
    if (view)
        view->SetRunTimes(details.start, plan.duration > 0
                                             ? std::optional<double>(details.start + plan.duration)
                                             : std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    const auto deadline =
        started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(plan.duration));
    // A write to standard output that fails (its reader went away, the disk is full) ends
    // the run as Ctrl-C does; outputError keeps its reason.
    std::string outputError;
    // Where the texts for a person go: standard error once standard output failed.
    const auto human = [&] { return view && outputError.empty() ? stdout : stderr; };
    auto show = [&] {
        log.Take(fresh);
        if (csv)
            csv->Write(fresh);
        cycles.Number(fresh); // before the JSON lines, which carry each sample's cycle
        summary.Add(fresh);
        if (chartSeries)
            chartSeries->Add(fresh);
        thresholds.Check(fresh);
        if (exposition) {
            for (const watch::Sample &sample : fresh)
                metrics::Fold(exportedStates[sample.measurement], sample);
        }
        // A cycle goes to the JSON lines once the next one has begun, or the run has ended.
        const auto complete = cycles.TakeComplete(finished);
        if (!outputError.empty())
            return; // what standard output lost is in the files and the summary
        errno = 0;
        if (view)
            view->Update(fresh);
        if (stdoutCsv)
            stdoutCsv->Write(fresh);
        if (jsonl)
            jsonl->Write(fresh);
        if (jsonl) {
            for (const watch::Cycle &cycle : complete)
                jsonl->WriteCycle(cycle);
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            outputError = errno != 0 ? std::strerror(errno) : "a write failed";
    };
    // The server's version is read once the first cycle has reported: a measurement of the
    // host's own, pulled between two cycles, so that the run's schedule starts with the run.
    const auto failedToActivate = [&failures](size_t i) {
        return std::any_of(failures.begin(), failures.end(),
                           [i](const auto &f) { return f.index == i; });
    };
    bool versionRead = false;
    while (!interrupted && outputError.empty() &&
           (plan.duration == 0 || std::chrono::steady_clock::now() < deadline)) {
        show();
        if (!versionRead && summary.arrived() > 0) {
            versionRead = true;
            size_t active = 0;
            while (failedToActivate(active))
                ++active;
            std::string failure; // the version is a detail: a run goes on without it
            details.serverVersion =
                watch::ReadServerVersion(library, items[active].logonString, failure);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (interrupted) {
        // A second Ctrl-C ends the process at once.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        const std::string stopping = "watch: stopping after the current statement";
        if (view)
            view->PrintAbove(stderr, stopping);
        else
            std::fprintf(stderr, "%s\n", stopping.c_str());
    }
    if (!outputError.empty())
        std::fprintf(stderr, "watch: cannot write standard output (%s): stopping\n",
                     outputError.c_str());
    // TerminateMonitor cancels the statement in flight, so a long statement cannot hold
    // the end of the run. The samples reported until then are still shown.
    const int shutdown = start.session.Terminate();
    finished = true;
    show();
    if (outputError.empty()) {
        if (view)
            view->Finish();
        if (stdoutCsv)
            stdoutCsv->Finish();
        // The exposition of the run's last samples, once, so that standard output holds
        // one whole exposition (a textfile collector's file, which reads the older text
        // format).
        if (exposition) {
            const auto format = options.format == "prometheus"
                                    ? metrics::ExpositionFormat::PrometheusText
                                    : metrics::ExpositionFormat::OpenMetrics;
            errno = 0;
            std::fputs(metrics::Exposition(exported, exportedStates, format).c_str(), stdout);
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                outputError = errno != 0 ? std::strerror(errno) : "a write failed";
                std::fprintf(stderr, "watch: cannot write standard output (%s)\n",
                             outputError.c_str());
            }
        }
    }
    if (csv)
        csv->Finish();
    details.end = Now();
    details.cycles = cycles.Figures();
    details.thresholds = thresholds.Outcomes(names);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    const auto statistics = summary.Figures();
    const bool noSample = summary.arrived() == 0;
    if (jsonl && outputError.empty())
        jsonl->WriteSummary(details, statistics);
    // On a terminal the summary fits its width, as the live view does.
    const auto terminal = watch::TerminalSize(fileno(human()));
    watch::PrintSummary(human(), names, statistics,
                        terminal ? std::optional<size_t>(terminal->columns) : std::nullopt);
    watch::PrintRunDetails(human(), details,
                           terminal ? std::optional<size_t>(terminal->columns) : std::nullopt);
    watch::PrintCycleFigures(human(), details.cycles, details.interval);
    const bool failed = PrintFailures(human(), names, statistics, thresholds.Crossings());
    if (noSample)
        std::fprintf(human(), "No sample arrived in %.1f s at an interval of %s s: a value needs one "
                    "cycle, a rate two; try a longer --duration or a shorter --interval\n",
                    details.end - details.start, watch::ValueText(details.interval).c_str());
    if (csv)
        std::fprintf(human(), "Samples written to %s\n", options.csv.c_str());
    // A run that measured nothing passes no check: it fails like one whose samples failed.
    // A run whose standard output was lost fails too: a pipeline must not take it for whole.
    int status = failed || !failures.empty() || noSample || !outputError.empty()
                     ? kMeasurementsFailed
                     : 0;
    const auto chartSamples = chartSeries ? chartSeries->Samples() : std::vector<watch::Sample>();
    if (!options.chart.empty()) {
        if (watch::WriteSvgChart(options.chart, names, chartSamples, watch::Pauses::Marked,
                                 watch::ChartRunOf(details))) {
            std::fprintf(human(), "Chart written to %s\n", options.chart.c_str());
        } else {
            std::fprintf(stderr, "watch: cannot write %s\n", options.chart.c_str());
            status = kMeasurementsFailed;
        }
    }
    if (!options.report.empty()) {
        if (watch::WriteHtmlReport(options.report, details, summary, chartSamples)) {
            std::fprintf(human(), "Report written to %s\n", options.report.c_str());
        } else {
            std::fprintf(stderr, "watch: cannot write %s\n", options.report.c_str());
            status = kMeasurementsFailed;
        }
    }
    std::fflush(stdout);
    if (shutdown != 0)
        std::fprintf(stderr, "watch: TerminateMonitor returned %d\n", shutdown);
    return status;
}

} // namespace

void AddWatchCommand(CLI::App &app, const std::string &commandLine) {
    auto *command = app.add_subcommand(
        "watch", "activate measurements and show their samples live, with a summary at the end");
    command->footer(ExamplesText({
         "dbgauge watch --server db1/shop -U monitor --interval 1 \\",
         "    --pick 'V$SYSSTAT/user commits/1/shop'",
         "dbgauge watch --server db1/shop -U monitor --duration 30m \\",
         "    --measure 'orders=1SELECT count(*) FROM orders' --fail-if 'orders<1' \\",
         "    --csv run.csv --chart run.svg --report run.html",
         "dbgauge watch --server db1/shop -U monitor --pick-file picks.txt --format jsonl"}));
    auto options = std::make_shared<WatchOptions>();
    options->commandLine = commandLine;
    AddMeasurementOptions(*command, *options, kWatchHelp);
    command->add_option("--duration", options->duration,
                        "how long to watch: seconds, or a number with its unit (30s, 5m, 1h); "
                        "0 or none: until Ctrl-C")
        ->option_text("DURATION");
    command->add_option("--fail-if", options->failIf,
                        "also <, >=, <=; repeatable: exit status 1 when a good "
                        "sample of the measurement NAME (its full name as shown, or the name "
                        "before its \" (\": 'user commits>100') crosses VALUE")
        ->option_text("'NAME>VALUE'");
    command->add_option("--csv", options->csv, "write every sample to this CSV file")
        ->option_text("FILE");
    command->add_option("--chart", options->chart, "write a chart of the run to this SVG file")
        ->option_text("FILE.svg");
    command->add_option("--report", options->report,
                        "write a report of the run to this HTML file: its details, a summary per "
                        "measurement, the texts of failed samples and the chart, in one page")
        ->option_text("FILE.html");
    command->add_flag("--plain", options->plain, "print one line per sample, even on a terminal");
    command->add_option("--format", options->format,
                        "what goes to standard output: text (the live view), csv or jsonl "
                        "(every sample for scripts), or openmetrics or prometheus (the last "
                        "samples at the end of the run as an exposition, prometheus in the "
                        "older text format that a textfile collector reads; statistics that "
                        "count up as their running totals); the summary then goes to "
                        "standard error")
        ->option_text("text|csv|jsonl|openmetrics|prometheus")
        ->check(CLI::IsMember({"text", "csv", "jsonl", "openmetrics", "prometheus"}))
        ->capture_default_str();
    command->add_flag("--wide", options->wide,
                      "CSV with one row per sampling cycle and one column per measurement");
    command->callback([options] {
        const int status = RunWatch(*options);
        std::fflush(stdout);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}
