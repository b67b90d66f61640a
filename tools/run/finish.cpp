// The finish of a watch run, step by step.
#include "tools/run/finish.h"

#include "tools/host/messages.h"
#include "tools/report/html_report.h"
#include "tools/report/summary.h"
#include "tools/report/svg_chart.h"
#include "tools/run/interruption.h"
#include "tools/text/value_format.h"

#include <cstdio>
#include <optional>

namespace {

// Says why the loop ended early: Ctrl-C or SIGTERM (after which a second one ends the
// process at once), kept in the run's details, or standard output lost.
void SayWhyStopped(const watch::Outputs &outputs, watch::RunDetails &details) {
    details.interruptedBy = watch::InterruptingSignal();
    if (details.interruptedBy != 0) {
        watch::ReleaseInterruptions();
        outputs.Notice("watch: stopping after the current statement");
    }
    if (!outputs.lost().empty())
        std::fprintf(stderr, "watch: cannot write standard output (%s): stopping\n",
                     outputs.lost().c_str());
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

// The summary, the run's details, the cycle figures and the failures for the person
// watching; true when a measurement failed or a threshold was crossed.
bool PrintSummaryTexts(const WatchOptions &options, const StartedRun &run,
                       const std::vector<watch::Statistics> &statistics, bool noSample) {
    std::FILE *out = run.outputs.ForPerson();
    const watch::RunDetails &details = run.details;
    // On a terminal the summary fits its width, as the live view does.
    const auto terminal = watch::TerminalSize(fileno(out));
    const auto columns = terminal ? std::optional<size_t>(terminal->columns) : std::nullopt;
    watch::PrintSummary(out, details.names, statistics, columns);
    watch::PrintRunDetails(out, details, columns);
    watch::PrintCycleFigures(out, details.cycles, details.interval);
    const bool failed = PrintFailures(out, details.names, statistics, run.thresholds->Crossings());
    if (noSample)
        std::fprintf(out, "No sample arrived in %.1f s at an interval of %s s: a value needs one "
                          "cycle, a rate two; try a longer --duration or a shorter --interval\n",
                     details.end - details.start, watch::ValueText(details.interval).c_str());
    if (!options.csv.empty())
        std::fprintf(out, "Samples written to %s\n", options.csv.c_str());
    return failed;
}

// Writes one file of the run's end (--chart, --report): false, with its reason said,
// when it cannot be written.
bool WroteFile(const StartedRun &run, const char *what, const std::string &path, bool written) {
    if (!written) {
        std::fprintf(stderr, "watch: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(run.outputs.ForPerson(), "%s written to %s\n", what, path.c_str());
    return true;
}

// The chart and the report; false when one of them could not be written.
bool WriteFiles(const WatchOptions &options, const StartedRun &run, const RunTally &tally) {
    const auto samples = tally.chart ? tally.chart->Samples() : std::vector<watch::Sample>();
    bool written = true;
    if (!options.chart.empty())
        written &= WroteFile(run, "Chart", options.chart,
                             watch::WriteSvgChart(options.chart, run.details.names, samples,
                                                  watch::Pauses::Marked,
                                                  watch::ChartRunOf(run.details)));
    if (!options.report.empty())
        written &= WroteFile(run, "Report", options.report,
                             watch::WriteHtmlReport(options.report, run.details, tally.summary,
                                                    samples));
    return written;
}

} // namespace

int FinishWatch(const WatchOptions &options, StartedRun &run, WatchLoop &loop) {
    SayWhyStopped(run.outputs, run.details);
    // TerminateMonitor cancels the statement in flight, so a long statement cannot hold
    // the end of the run. The samples reported until then are still shown.
    const int shutdown = run.monitor.session.Terminate();
    loop.Pass(true);
    const RunTally &tally = loop.tally();
    run.details.end = WallClockNow();
    run.details.cycles = tally.cycles.Figures();
    run.details.thresholds = run.thresholds->Outcomes(run.details.names);
    watch::ReleaseInterruptions();

    const auto statistics = tally.summary.Figures();
    const bool noSample = tally.summary.arrived() == 0;
    // The sinks end with the run's last samples: standard output then holds one whole
    // exposition, or the JSON lines end with the run's summary.
    run.outputs.End({run.details, statistics});
    const bool failed = PrintSummaryTexts(options, run, statistics, noSample);
    // A run that measured nothing passes no check: it fails like one whose samples failed.
    // A run whose standard output was lost fails too: a pipeline must not take it for whole.
    int status = failed || !run.failures.empty() || noSample || !run.outputs.lost().empty()
                     ? host::kExitFailed
                     : host::kExitOk;
    if (!WriteFiles(options, run, tally))
        status = host::kExitFailed;
    // A run cut short by a signal ends as a shell expects of one (130 for Ctrl-C), whatever
    // it saw until then: its outputs are whole, but they are not those of the run asked for.
    if (run.details.interruptedBy != 0)
        status = watch::InterruptedExitStatus(run.details.interruptedBy);
    std::fflush(stdout);
    if (shutdown != 0)
        std::fprintf(stderr, "watch: TerminateMonitor returned %d\n", shutdown);
    return status;
}
