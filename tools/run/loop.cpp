// The loop of a watch run.
#include "tools/run/loop.h"

#include "tools/run/interruption.h"
#include "tools/run/server_version.h"

#include <algorithm>
#include <chrono>
#include <thread>

double WallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

WatchLoop::WatchLoop(const WatchOptions &options, StartedRun &run)
    : run_(run), tally_{watch::CycleTracker(run.details.interval,
                                            run.details.names.size() - run.failures.size()),
                        watch::RunningSummary(run.details.names.size()), std::nullopt} {
    if (!options.chart.empty() || !options.report.empty())
        tally_.chart.emplace(run.details.names.size(), run.details.interval);
}

void WatchLoop::Run(double duration) {
    run_.details.start = WallClockNow();
    if (watch::TableView *view = run_.outputs.view())
        view->SetRunTimes(run_.details.start,
                          duration > 0 ? std::optional<double>(run_.details.start + duration)
                                       : std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(duration));
    while (!watch::Interrupted() && run_.outputs.lost().empty() &&
           (duration == 0 || std::chrono::steady_clock::now() < deadline)) {
        Pass(false);
        if (!versionRead_ && tally_.summary.arrived() > 0)
            ReadServerVersion();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void WatchLoop::Pass(bool finished) {
    run_.log->Take(fresh_);
    tally_.cycles.Number(fresh_); // before the sinks: JSON lines carry each sample's cycle
    tally_.summary.Add(fresh_);
    if (tally_.chart)
        tally_.chart->Add(fresh_);
    run_.thresholds->Check(fresh_);
    // A cycle goes to the sinks, right after its own samples, once it holds a sample of
    // every active measurement, the next one has begun, or the run has ended.
    run_.outputs.Take(fresh_, tally_.cycles.TakeComplete(finished));
}

// A measurement of the host's own, pulled between two cycles once the first has
// reported, so that the run's schedule starts with the run. The version is a detail: a
// run goes on without it.
void WatchLoop::ReadServerVersion() {
    versionRead_ = true;
    const auto &failures = run_.failures;
    size_t active = 0;
    while (std::any_of(failures.begin(), failures.end(),
                       [active](const auto &f) { return f.index == active; }))
        ++active;
    std::string failure;
    run_.details.serverVersion = watch::ReadServerVersion(
        run_.monitor.library, run_.monitor.items[active].logonString, failure);
}
