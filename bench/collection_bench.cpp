// The full measurement collection document of 500 session instances × 2,000 counters
// (1,000,000 counter lines), lists loaded beforehand, against writing the same bytes into
// one string sized for them. Besides the time, each benchmark reports the document's size
// and the peak memory it took while it was written (the process's peak resident size,
// reset before the write, less its resident size then).
#include "support/message_text.h"
#include "tests/xml/catalogue.h"
#include "tests/xml/fed_objects.h"
#include "xml/collection_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kCounters = 2000;
constexpr int kInstances = 500;
constexpr double kMegabyte = 1024.0 * 1024.0;

using xml_test::Fed;
using xml_test::Lists;

Lists SessionLists() {
    Lists lists;
    for (int i = 0; i < kCounters; ++i)
        lists.counters.push_back("statistic number " + std::to_string(i) + " of the session");
    for (int i = 0; i < kInstances; ++i)
        lists.instances.push_back(std::to_string(1000 + i) + "/user" + std::to_string(i) +
                                  "/10.0.0.1/app");
    return lists;
}

// The session object with its lists loaded, a tenth of its counters described and a
// fifth of them rates, as a configuration file would have them.
struct Collection {
    xml_test::OfflineSources sources;
    ObjectList objects;
    LogonProperties logon{"monitor", "secret & <more>", "db.example:5432/production"};

    Collection() {
        const Lists lists = SessionLists();
        for (int i = 0; i < kCounters; ++i) {
            if (i % 10 == 0)
                sources.config.setDescription(lists.counters[static_cast<size_t>(i)],
                                              "Statistic " + std::to_string(i) + " <described>.");
            if (i % 5 == 0)
                sources.config.addRate(lists.counters[static_cast<size_t>(i)]);
        }
        objects.push_back(std::make_unique<Fed<CVSESSTATInfo>>(sources, lists));
        objects.front()->Counters();
        objects.front()->Instances();
    }

    char *Write() const {
        TextBuffer out;
        WriteCollection(out, CollectionForm::Full, objects, sources.config, logon);
        return out.Release();
    }
};

long StatusKilobytes(const char *key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// The peak resident memory that work adds, in bytes; -1 when it cannot be measured.
double PeakBytesOf(const std::function<void()> &work) {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (!reset)
        return -1;
    const long before = StatusKilobytes("VmRSS:");
    work();
    const long peak = StatusKilobytes("VmHWM:");
    return before < 0 || peak < 0 ? -1 : static_cast<double>(peak - before) * 1024.0;
}

void Report(benchmark::State &state, size_t bytes, double peak) {
    state.counters["doc_MB"] = static_cast<double>(bytes) / kMegabyte;
    state.counters["peak_MB"] = peak / kMegabyte;
    state.counters["peak_per_doc"] = peak / static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_FullCollectionDocument(benchmark::State &state) {
    if (!xml_test::RegisterCatalogue(XML_BENCH_CATALOGUE)) {
        state.SkipWithError("the message catalogue cannot be read");
        return;
    }
    const Collection collection;
    size_t bytes = 0;
    const double peak = PeakBytesOf([&] {
        char *text = collection.Write();
        bytes = std::strlen(text);
        std::free(text);
    });
    for (auto _ : state) {
        char *text = collection.Write();
        benchmark::DoNotOptimize(text);
        std::free(text);
    }
    state.SetItemsProcessed(state.iterations() * kCounters * kInstances);
    Report(state, bytes, peak);
}
BENCHMARK(BM_FullCollectionDocument)->Unit(benchmark::kMillisecond);

// The same bytes, line by line, into one string reserved for all of them.
void BM_SameBytesIntoOnePresizedString(benchmark::State &state) {
    if (!xml_test::RegisterCatalogue(XML_BENCH_CATALOGUE)) {
        state.SkipWithError("the message catalogue cannot be read");
        return;
    }
    std::string document;
    {
        const Collection collection;
        char *text = collection.Write();
        document = text;
        std::free(text);
    }
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < document.size();) {
        const size_t end = std::min(document.find('\n', start), document.size() - 1) + 1;
        lines.push_back(std::string_view(document).substr(start, end - start));
        start = end;
    }
    auto write = [&] {
        std::string out;
        out.reserve(document.size());
        for (const std::string_view line : lines)
            out.append(line);
        benchmark::DoNotOptimize(out.data());
    };
    const double peak = PeakBytesOf(write);
    for (auto _ : state)
        write();
    state.SetItemsProcessed(state.iterations() * kCounters * kInstances);
    Report(state, document.size(), peak);
}
BENCHMARK(BM_SameBytesIntoOnePresizedString)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
