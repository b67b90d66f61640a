// What a scrape of dbgauge serve costs the host, without a database: the exposition of
// 57 (every V$SYSSTAT statistic), 1,000 and 10,000 series written from their states, and
// what the value callback spends folding one sample into the latest samples (the work
// done under the lock a scrape waits for).
#include "tools/metrics/exposition.h"
#include "tools/metrics/latest_samples.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<metrics::Series> SeriesOf(size_t count) {
    std::vector<watch::WatchItem> items;
    for (size_t i = 0; i < count; ++i) {
        items.push_back({"statistic number " + std::to_string(i) + " (V$SYSSTAT 1/shop)",
                         i % 2 == 0 ? "2SELECT 1" : "1SELECT 1", "", ""});
    }
    return metrics::SeriesOfItems(items, "db1.example.org:5432/shop", "shop");
}

void Exposition(benchmark::State &state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto series = SeriesOf(count);
    std::vector<metrics::SeriesState> states(count);
    for (size_t i = 0; i < count; ++i) {
        states[i].sampled = true;
        states[i].value = 1234567.0 + static_cast<double>(i);
        states[i].failed = i % 50 == 0;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = metrics::Exposition(series, states);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(Exposition)->Arg(57)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void FoldOneSample(benchmark::State &state) {
    metrics::LatestSamples latest(1000);
    ValueRecord record{};
    size_t i = 0;
    for (auto _ : state) {
        record.u.value = static_cast<double>(i);
        metrics::LatestSamples::OnValue(record, nullptr, latest.ContextOf(i % 1000));
        ++i;
    }
}
BENCHMARK(FoldOneSample);

} // namespace

BENCHMARK_MAIN();
