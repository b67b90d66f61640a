// --format jsonl: the run as JSON lines on standard output for scripts. One object per
// line: a sample ({"type":"sample","time":ISO-8601,"measurement":NAME,"value":N|null,
// "rate":BOOL,"error":TEXT|null,"cycle":N,"unit":UNIT,"object":..,"counter":..,
// "instance":..}), a sampling cycle ({"type":"cycle",...}) and, last, the run's summary
// ({"type":"summary",...} with the run's details and thresholds). Fields are only ever
// added, never renamed, so that readers of an earlier version keep working. Strings are
// escaped for JSON and made well-formed UTF-8; numbers that are not finite are null.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/running_summary.h"
#include "tools/run/sample_log.h"
#include "tools/sinks/sink.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace watch {

class JsonlWriter : public Sink {
public:
    // Writes to a stream the caller keeps open.
    // picked: the object, counter and instance of each measurement (RunDetails::picked).
    JsonlWriter(std::FILE *out, std::vector<std::string> names,
                std::vector<PickedName> picked = {});
    void Write(const std::vector<Sample> &samples);
    void WriteCycle(const Cycle &cycle);
    void WriteSummary(const RunDetails &run, const std::vector<Statistics> &statistics);
    // False when a write failed.
    bool ok() const { return std::ferror(out_) == 0; }

    // As a sink of the run: a line per sample and per cycle, and the summary at its end.
    void Take(const std::vector<Sample> &samples) override { Write(samples); }
    void TakeCycle(const Cycle &cycle) override { WriteCycle(cycle); }
    std::string End(const RunEnd &end) override {
        WriteSummary(end.details, end.statistics);
        return {};
    }

private:
    void WriteLine(const std::string &line);

    std::FILE *out_;
    std::vector<std::string> names_;
    std::vector<PickedName> picked_;
};

// A JSON string literal of the text, quotes included.
std::string JsonString(std::string_view text);
// A JSON number, or null when the value is not finite.
std::string JsonNumber(double value);

// A sample of the measurement name: its cycle (null before CycleTracker numbered it), its
// unit (UnitName) and, when it was picked, its object, counter and instance (else null).
std::string JsonSampleLine(const std::string &name, const Sample &sample,
                           const PickedName &picked = {});
std::string JsonCycleLine(const Cycle &cycle);
// The summary: the run's times, interval and cycle figures, dbgauge's version, the server,
// user, server version, library and command line (passwords hidden), every threshold
// with its first crossing, and per measurement (in the run's order) its good and failed
// samples with min, mean, p50, p95, p99 and max of the good ones (null when it had none),
// its unit, value string, object, counter and instance, and its first and last failure
// and outages.
std::string JsonSummaryLine(const RunDetails &run, const std::vector<Statistics> &statistics);

} // namespace watch
