// watch --format openmetrics|prometheus as a sink: each series keeps its last sample while
// the run goes on, and standard output gets one whole exposition of the last samples at
// the run's end (a textfile collector's file), in the format asked for.
#pragma once

#include "tools/metrics/exposition.h"
#include "tools/metrics/series.h"
#include "tools/sinks/sink.h"

#include <cstdio>
#include <string>
#include <vector>

namespace watch {

class ExpositionWriter : public Sink {
public:
    // series[i] is the exported series of the run's measurement i.
    ExpositionWriter(std::FILE *out, std::vector<metrics::Series> series,
                     metrics::ExpositionFormat format);

    void Take(const std::vector<Sample> &samples) override;
    // Writes the exposition and flushes: the reason it did not reach its reader, or "".
    std::string End(const RunEnd &end) override;

private:
    std::FILE *out_;
    std::vector<metrics::Series> series_;
    std::vector<metrics::SeriesState> states_;
    metrics::ExpositionFormat format_;
};

} // namespace watch
