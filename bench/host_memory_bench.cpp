// What the reference host (dbgauge watch) holds and spends over a run, fed synthetic
// samples without a database: 1,000 measurements × K cycles go through the value callback
// into the hand-over queue and, once per cycle as the main loop takes them, into the
// running summary, the chart's bounded series and the cycle tracker. Reports the bytes
// the host holds after the run (malloc's bytes in use before and after, with the objects
// alive), in all and per sample, and the CPU time of the host's work per cycle.
// KeptEverySample is the same feed into a log that keeps every sample, as the host once
// did, for comparison.
#include "tools/report/chart_series.h"
#include "tools/run/cycles.h"
#include "tools/run/running_summary.h"
#include "tools/run/sample_log.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's count of the bytes its allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr size_t kMeasurements = 1000;
constexpr int32_t kStart = 1797000000; // seconds since the epoch
const char *const kFailure = "ORA-01403: no data found";

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (size_t m = 0; m < kMeasurements; ++m)
        names.push_back("V$SYSSTAT statistic " + std::to_string(m) + "/db");
    return names;
}

// Bytes malloc has handed out: from its heap and in blocks of their own mapping (large
// vectors). Under AddressSanitizer, whose allocator replaces malloc's, its own count.
size_t BytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The monitor's reports of one cycle, one per measurement, through the value callback:
// even measurements values, odd ones rates per second, one report in a hundred failed.
void ReportCycle(watch::SampleLog &log, size_t cycle) {
    for (size_t m = 0; m < kMeasurements; ++m) {
        ValueRecord record{};
        const auto seconds = static_cast<int32_t>(kStart + static_cast<int32_t>(cycle));
        const auto microseconds = static_cast<int32_t>(m * 7);
        const double wave = std::sin(static_cast<double>(cycle + m) / 50.0);
        if (m % 2 == 0) {
            record.kind = 0;
            record.seconds = seconds;
            record.microseconds = microseconds;
            record.u.value = 1e6 + 1e3 * wave + static_cast<double>(cycle);
        } else {
            record.kind = 1;
            record.seconds = seconds - 1;
            record.microseconds = microseconds;
            record.u.current.seconds = seconds;
            record.u.current.microseconds = microseconds;
            record.rate = 40 + 10 * wave;
        }
        const bool failed = (cycle * kMeasurements + m) % 100 == 37;
        watch::SampleLog::OnValue(record, failed ? kFailure : nullptr, log.ContextOf(m));
    }
}

// What one run held at its end and the CPU time of its cycles, summed over the iterations.
struct Totals {
    double heldBytes = 0;
    double cpuSeconds = 0;
    double runs = 0;

    void Add(size_t held, double cpu) {
        heldBytes += static_cast<double>(held);
        cpuSeconds += cpu;
        ++runs;
    }

    void Report(benchmark::State &state, size_t cycles) const {
        const double samples = static_cast<double>(cycles * kMeasurements);
        const double held = runs > 0 ? heldBytes / runs : 0;
        state.counters["samples"] = samples;
        state.counters["held_MB"] = held / 1e6;
        state.counters["held_bytes_per_sample"] = held / samples;
        state.counters["cpu_us_per_cycle"] =
            runs > 0 ? cpuSeconds * 1e6 / runs / static_cast<double>(cycles) : 0;
    }
};

// Runs `cycles` cycles of reports into a fresh Host for each iteration: the host takes
// each cycle from the log (TakeCycle) and keeps what it keeps; then what it holds is
// counted with it still alive, and Finish does what the end of a run does with it.
template <typename Host>
void MeasureHost(benchmark::State &state, size_t cycles, bool withChart) {
    const auto names = Names();
    Totals totals;
    for (auto _ : state) {
        const size_t before = BytesInUse();
        double cpu = 0;
        size_t held = 0;
        {
            watch::SampleLog log(names);
            Host host(withChart);
            const double started = ThreadCpuSeconds();
            for (size_t c = 0; c < cycles; ++c) {
                ReportCycle(log, c);
                host.TakeCycle(log);
            }
            cpu = ThreadCpuSeconds() - started;
            held = BytesInUse() - before;
            host.Finish();
        }
        totals.Add(held, cpu);
    }
    totals.Report(state, cycles);
}

// The host's path: queue → summary, chart series (with the chart, as with --chart or
// --report), cycle tracker.
struct KeptByTheHost {
    explicit KeptByTheHost(bool withChart) {
        if (withChart)
            chart.emplace(kMeasurements, 1.0);
    }
    void TakeCycle(watch::SampleLog &log) {
        log.Take(fresh);
        tracker.Add(fresh);
        summary.Add(fresh);
        if (chart)
            chart->Add(fresh);
        benchmark::DoNotOptimize(tracker.TakeComplete(false));
    }
    void Finish() const { benchmark::DoNotOptimize(summary.Figures()); }

    watch::RunningSummary summary{kMeasurements};
    std::optional<watch::ChartSeries> chart;
    watch::CycleTracker tracker{1.0};
    std::vector<watch::Sample> fresh;
};

// For comparison: the same reports kept in full, as the host's log once kept them.
struct KeptInFull {
    explicit KeptInFull(bool) {}
    void TakeCycle(watch::SampleLog &log) {
        log.Take(fresh);
        all.insert(all.end(), fresh.begin(), fresh.end());
    }
    void Finish() const { benchmark::DoNotOptimize(all.data()); }

    std::vector<watch::Sample> fresh, all;
};

void HostRun(benchmark::State &state) {
    MeasureHost<KeptByTheHost>(state, static_cast<size_t>(state.range(0)), state.range(1) != 0);
}
// 28,800 cycles: an 8-hour run at one cycle a second.
BENCHMARK(HostRun)
    ->ArgNames({"cycles", "chart"})
    ->Args({100, 1})
    ->Args({1000, 1})
    ->Args({4096, 1})
    ->Args({10000, 1})
    ->Args({28800, 1})
    ->Args({28800, 0})
    ->Unit(benchmark::kMillisecond);

void KeptEverySample(benchmark::State &state) {
    MeasureHost<KeptInFull>(state, static_cast<size_t>(state.range(0)), false);
}
BENCHMARK(KeptEverySample)->ArgName("cycles")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
