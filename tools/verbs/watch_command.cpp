// dbgauge watch: activates measurements given as value strings, picks or a counters
// document, shows their samples live and, at the end, a summary per measurement, with the
// samples in a CSV file, a chart and a report when asked, or the samples as CSV or JSON
// lines on standard output for scripts. Every mistake a user can make on the
// command line is found before anything is activated. The run goes through its phases
// (tools/run/): plan, start, loop and finish.
#include "tools/run/finish.h"
#include "tools/run/loop.h"
#include "tools/run/plan.h"
#include "tools/run/start.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/verb.h"

#include <memory>
#include <string>

namespace {

int RunWatch(const WatchOptions &options) {
    RunPlan plan;
    if (const int status = PlanRun(options, plan))
        return status;
    StartedRun run;
    if (const int status = StartWatch(options, plan, run))
        return status;
    WatchLoop loop(options, run);
    loop.Run(plan.duration);
    return FinishWatch(options, run, loop);
}

} // namespace

void AddWatchCommand(CLI::App &app, const std::string &commandLine) {
    auto options = std::make_shared<WatchOptions>();
    CLI::App &command = AddVerb(
        app,
        {"watch", "activate measurements and show their samples live, with a summary at the end",
         {"dbgauge watch --server db1/shop -U monitor --interval 1 \\",
          "    --pick 'V$SYSSTAT/user commits/1/shop'",
          "dbgauge watch --server db1/shop -U monitor --duration 30m \\",
          "    --measure 'orders=1SELECT count(*) FROM orders' --fail-if 'orders<1' \\",
          "    --csv run.csv --chart run.svg --report run.html",
          "dbgauge watch --server db1/shop -U monitor --pick-file picks.txt --format jsonl"}},
        [options] { return RunWatch(*options); });
    options->commandLine = commandLine;
    AddMeasurementOptions(command, *options, kWatchHelp);
    command.add_option("--duration", options->duration,
                       "how long to watch: seconds, or a number with its unit (30s, 5m, 1h); "
                       "0 or none: until Ctrl-C")
        ->option_text("DURATION");
    command.add_option("--fail-if", options->failIf,
                       "also <, >=, <=; repeatable: exit status 1 when a good "
                       "sample of the measurement NAME (its full name as shown, or the name "
                       "before its \" (\": 'user commits>100') crosses VALUE")
        ->option_text("'NAME>VALUE'");
    command.add_option("--csv", options->csv, "write every sample to this CSV file")
        ->option_text("FILE");
    command.add_option("--chart", options->chart, "write a chart of the run to this SVG file")
        ->option_text("FILE.svg");
    command.add_option("--report", options->report,
                       "write a report of the run to this HTML file: its details, a summary per "
                       "measurement, the texts of failed samples and the chart, in one page")
        ->option_text("FILE.html");
    command.add_flag("--plain", options->plain, "print one line per sample, even on a terminal");
    command.add_option("--format", options->format,
                       "what goes to standard output: text (the live view), csv or jsonl "
                       "(every sample for scripts), or openmetrics or prometheus (the last "
                       "samples at the end of the run as an exposition, prometheus in the "
                       "older text format that a textfile collector reads; statistics that "
                       "count up as their running totals); the summary then goes to "
                       "standard error")
        ->option_text("text|csv|jsonl|openmetrics|prometheus")
        ->check(CLI::IsMember({"text", "csv", "jsonl", "openmetrics", "prometheus"}))
        ->capture_default_str();
    command.add_flag("--wide", options->wide,
                     "CSV with one row per sampling cycle and one column per measurement");
}
