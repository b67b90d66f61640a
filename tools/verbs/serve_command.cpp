// dbgauge serve: activates measurements (picks, --measure statements, a counters document
// or, by default, every statistic of V$SYSSTAT) and serves their latest samples over HTTP
// at /metrics in the OpenMetrics text format, for Prometheus to scrape. The monitor's own
// sampling thread delivers the samples; a scrape only reads what it last delivered, so a
// slow or hung database never holds a scrape. One process serves one logon; run one per
// server (each on its own port) to watch several.
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/logon/logon_options.h"
#include "tools/metrics/exposition.h"
#include "tools/metrics/failure_notices.h"
#include "tools/metrics/http_server.h"
#include "tools/metrics/latest_samples.h"
#include "tools/metrics/series.h"
#include "tools/run/activation.h"
#include "tools/run/interval.h"
#include "tools/run/measurement_options.h"
#include "tools/run/monitor_start.h"
#include "tools/run/picked_measurements.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/verb.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char *kDefaultObject = "V$SYSSTAT";

std::atomic<bool> stopRequested{false};
extern "C" void OnStopSignal(int) { stopRequested = true; }

struct ServeOptions : MeasurementOptions {
    std::string listen;
};

const MeasurementHelp kServeHelp{
    "a name of your own and the value string (\"1\" + statement for a "
    "gauge, \"2\" + statement for a statistic that counts up, exported as "
    "a counter)",
    "a measurement picked by name through the monitor's browse interface "
    "(e.g. \"V$SYSSTAT/user commits/1/dbgauge\"); checked against what the "
    "database lists. With no --pick, --pick-file, --measure or --counters: "
    "every statistic of V$SYSSTAT",
    "a counters document of \"dbgauge prepare\": serve each of its counters "
    "with the logon of its monitor data",
    "a statistic that counts up",
    // Two series with the same labels would make the exposition invalid.
    true};

std::vector<std::string> NamesOf(const std::vector<watch::WatchItem> &items) {
    std::vector<std::string> names;
    for (const watch::WatchItem &item : items)
        names.push_back(item.name);
    return names;
}

int Usage(const std::string &text) {
    std::fprintf(stderr, "serve: %s\n", text.c_str());
    return host::kExitUsage;
}

// What the command line asks for, checked before anything is bound or loaded.
struct ServePlan : MeasurementPlan {
    metrics::ListenAddress address;
};

int PlanServe(const ServeOptions &options, ServePlan &plan) {
    std::string error;
    const auto address = metrics::ParseListenAddress(options.listen, error);
    if (!address)
        return Usage(error);
    plan.address = *address;
    return PlanMeasurements("serve", options, kServeHelp, plan);
}

// The measurements of the picks, or with nothing else asked for every statistic of
// V$SYSSTAT, appended to the start's items. 0, or the exit status.
int AddPicks(const ServePlan &plan, const FailureReporter &reporter, RunStart &start) {
    std::vector<std::string> picks = plan.picks;
    if (start.items.empty() && picks.empty()) {
        if (const int status = PicksOfObject("serve", start.library, start.work, kDefaultObject,
                                             start.logonString, reporter, picks))
            return status;
    }
    if (picks.empty())
        return 0;
    return PickItems("serve", start.library, start.work, picks, start.logonString, reporter,
                     start.items);
}

int RunServe(const ServeOptions &options) {
    ServePlan plan;
    if (const int status = PlanServe(options, plan))
        return status;
    // The port is taken first: a port in use ends the run before anything logs on.
    metrics::HttpServer http;
    std::string listenError;
    if (!http.Listen(plan.address, listenError)) {
        std::fprintf(stderr, "serve: %s\n", listenError.c_str());
        return host::kExitFailed;
    }
    if (plan.interval)
        watch::PaceMonitorAt(*plan.interval);

    const FailureReporter reporter("serve", options.library, options.logon);
    RunStart start;
    if (const int status = StartRun({"serve", &options, plan.measures, host::kExitFailed},
                                    reporter, start))
        return status;
    if (const int status = AddPicks(plan, reporter, start))
        return status;
    host::MonitorLibrary &library = start.library;
    std::vector<watch::WatchItem> &items = start.items;
    const std::string &shownServer = start.shownServer;
    // Statistics that count up are exported as their running totals: the monitor is asked
    // for the total instead of its rate.
    const std::vector<metrics::Series> series =
        metrics::SeriesOfItems(items, ServerForDisplay(shownServer), DatabaseOf(options.logon));
    metrics::UseRunningTotals(items);
    // A measurement whose samples begin to fail, or read again, is said once each time.
    metrics::FailureNotices notices(NamesOf(items),
                                    [&reporter](const std::string &text) { return reporter.Line(text); });
    metrics::LatestSamples latest(items.size(), [&notices](const watch::Sample &sample) {
        const std::string line = notices.Note(sample);
        if (!line.empty())
            std::fprintf(stderr, "serve: %s\n", line.c_str());
    });

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const auto failures = watch::ActivateAll(library, items, &metrics::LatestSamples::OnValue,
                                             [&latest](size_t i) { return latest.ContextOf(i); });
    int activationStatus = host::kExitCannotConnect;
    for (const auto &failure : failures) {
        activationStatus = std::min(
            activationStatus,
            reporter.Report(failure.text, items[failure.index].name + " could not be activated: "));
    }
    if (failures.size() == items.size())
        return activationStatus;
    // A measurement that could not be activated stays in the exposition with dbgauge_up 0.
    std::fprintf(stderr, "serve: %zu measurements of %s at http://%s/metrics (Ctrl-C stops)\n",
                 items.size() - failures.size(), ServerForDisplay(shownServer).c_str(),
                 http.BoundAddress().c_str());
    http.Serve(stopRequested,
               [&series, &latest](metrics::ExpositionFormat format) {
                   return metrics::Exposition(series, latest.States(), format);
               });
    // A second Ctrl-C ends the process at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::fprintf(stderr, "serve: stopping after the current statement\n");
    // TerminateMonitor cancels the statement in flight and joins the sampling thread, so no
    // value callback runs once it has returned.
    const int shutdown = start.session.Terminate();
    if (shutdown != 0) {
        std::fprintf(stderr, "serve: TerminateMonitor returned %d\n", shutdown);
        return host::kExitFailed;
    }
    return host::kExitOk;
}

} // namespace

void AddServeCommand(CLI::App &app) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App &command = AddVerb(
        app,
        {"serve", "serve the latest samples at /metrics over HTTP for Prometheus to scrape",
         {"dbgauge serve --server db1/shop -U monitor --listen 127.0.0.1:9187",
          "dbgauge serve --server db1/shop -U monitor --listen :9187 --interval 15 \\",
          "    --pick 'V$SYSSTAT/user commits/1/shop' \\",
          "    --measure 'orders=1SELECT count(*) FROM orders'"}},
        [options] { return RunServe(*options); });
    AddMeasurementOptions(command, *options, kServeHelp);
    command.add_option("--listen", options->listen,
                       "the address and port to serve /metrics on: 127.0.0.1:9187, "
                       "[::1]:9187, or :9187 for every address (port 0: a free one, printed "
                       "at the start)")
        ->option_text("ADDRESS:PORT")
        ->required();
}
