// The OpenMetrics text exposition of the watched measurements, shared by `dbgauge serve`
// (each scrape of /metrics) and `dbgauge watch --format openmetrics` (a file for a
// textfile collector). Each series' last good sample is its number; a series whose last
// sample failed, or that has had none, has no number (a failure is never shown as a
// value): dbgauge_up says 0 for it and dbgauge_sample_errors_total counts its failed
// samples. No timestamps: a scrape is the time of its values.
#pragma once

#include "tools/metrics/series.h"
#include "tools/run/sample_log.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace metrics {

// What has arrived for one series.
struct SeriesState {
    bool sampled = false; // a good sample has arrived: value holds the last one
    bool failed = false;  // the last sample failed (or none has arrived yet when false and
                          // sampled is false)
    double value = 0;     // as the monitor gave it, before Series::scale
    uint64_t errors = 0;  // failed samples since the start
};

// Takes one sample into its series' state.
void Fold(SeriesState &state, const watch::Sample &sample);

// OpenMetrics, or the older Prometheus text format for readers that know only that one
// (promtool's linter, a client that asks for text/plain): there a counter's family is
// named with its "_total", units are not declared and there is no "# EOF".
enum class ExpositionFormat { OpenMetrics, PrometheusText };

// The content type of the exposition over HTTP.
const char *ContentType(ExpositionFormat format);

// The whole exposition; states[i] belongs to series[i]. Families appear in the order of
// their first series, each family's series together.
std::string Exposition(const std::vector<Series> &series, const std::vector<SeriesState> &states,
                       ExpositionFormat format = ExpositionFormat::OpenMetrics);

// A label value as the format quotes it: backslash, double quote and line feed escaped,
// ill-formed UTF-8 bytes made U+FFFD.
std::string LabelValue(std::string_view text);

} // namespace metrics
