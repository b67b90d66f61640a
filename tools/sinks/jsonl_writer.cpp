/*
 * Turns samples, cycles and a run summary into JSON lines. JsonString escapes text code point by
 * code point, JsonNumber writes a number's exact text or null, and the Json*Line functions build
 * each record by concatenation. JsonlWriter keeps the measurement names and picked names by index
 * and writes one line per sample, flushing after each batch or line so a reader following the
 * stream sees whole lines.
 */
#include "tools/sinks/jsonl_writer.h"

#include "include/dbgauge.h"
#include "tools/text/text_width.h"
#include "tools/text/units.h"
#include "tools/text/value_format.h"

#include <cmath>

namespace watch {

namespace {

std::string JsonBool(bool value) { return value ? "true" : "false"; }

// The text as a JSON string, or null when it is empty.
std::string JsonStringOrNull(const std::string &text) {
    // Empty text becomes null rather than "".
    return text.empty() ? "null" : JsonString(text);
}

// ,"object":..,"counter":..,"instance":.. of a picked measurement; nulls for another.
std::string PickedFields(const PickedName &picked) {
    // One test decides all three fields, so they are either all strings or all null.
    const bool any = picked.picked();
    return ",\"object\":" + (any ? JsonString(picked.object) : "null") +
           ",\"counter\":" + (any ? JsonString(picked.counter) : "null") +
           ",\"instance\":" + (any ? JsonString(picked.instance) : "null");
}

const PickedName &PickedOf(const RunDetails &run, size_t index) {
    // The function-local static gives a default PickedName for indexes beyond run.picked and can
    // be returned by reference without a dangling temporary.
    static const PickedName kNone;
    return index < run.picked.size() ? run.picked[index] : kNone;
}

std::string JsonTime(double time) { return JsonString(IsoTime(time)); }

// A span of the monitor's clock, which counts microseconds: to the microsecond.
std::string JsonSeconds(double seconds) { return JsonNumber(std::round(seconds * 1e6) / 1e6); }

} // namespace

std::string JsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    size_t pos = 0;
    // NextCodePoint moves pos past what it decoded, so begin..pos are the bytes copied through
    // unchanged in the default case.
    while (pos < text.size()) {
        const size_t begin = pos;
        const char32_t c = NextCodePoint(text, pos);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        // Bytes that NextCodePoint reports as not UTF-8 are written as the escape of U+FFFD
        // instead of being copied.
        case kNotUtf8:
            out += "\\ufffd";
            break;
        default:
            // Other control characters, and the two line separators that some readers of
            // JSON text take for line breaks.
            if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHex[(c >> shift) & 0xF];
            } else {
                out.append(text.substr(begin, pos - begin));
            }
        }
    }
    return out + '"';
}

// When ExactNumber gives no text the field is the JSON literal null.
std::string JsonNumber(double value) { return ExactNumber(value).value_or("null"); }

std::string JsonSampleLine(const std::string &name, const Sample &sample,
                           const PickedName &picked) {
    // A failed sample has a null value and a string error, a good one the reverse; cycle 0 marks
    // an unnumbered sample and is written as null. The unit comes from the measurement's name and
    // whether the sample is a rate.
    return "{\"type\":\"sample\",\"time\":" + JsonString(IsoTime(sample.time)) +
           ",\"measurement\":" + JsonString(name) +
           ",\"value\":" + (sample.failed ? "null" : JsonNumber(sample.value)) +
           ",\"rate\":" + JsonBool(sample.isRate) +
           ",\"error\":" + (sample.failed ? JsonString(sample.error) : "null") +
           ",\"cycle\":" + (sample.cycle > 0 ? std::to_string(sample.cycle) : "null") +
           ",\"unit\":" + JsonString(UnitName(UnitOfMeasurement(name), sample.isRate)) +
           PickedFields(picked) + "}";
}

std::string JsonCycleLine(const Cycle &cycle) {
    return "{\"type\":\"cycle\",\"number\":" + std::to_string(cycle.number) +
           ",\"start\":" + JsonString(IsoTime(cycle.start)) +
           ",\"seconds\":" + JsonSeconds(cycle.seconds) + ",\"late\":" + JsonBool(cycle.late) + "}";
}

std::string JsonSummaryLine(const RunDetails &run, const std::vector<Statistics> &statistics) {
    const CycleFigures &figures = run.cycles;
    std::string line = "{\"type\":\"summary\",\"start\":" + JsonString(IsoTime(run.start)) +
                       ",\"end\":" + JsonString(IsoTime(run.end)) +
                       ",\"interval\":" + JsonNumber(run.interval) +
                       ",\"cycles\":" + std::to_string(figures.cycles) +
                       ",\"late_cycles\":" + std::to_string(figures.late) +
                       ",\"cycle_seconds_mean\":" + JsonSeconds(figures.meanSeconds) +
                       ",\"cycle_seconds_max\":" + JsonSeconds(figures.maxSeconds) +
                       ",\"version\":" + JsonString(DBGAUGE_VERSION) +
                       ",\"server\":" + JsonString(run.server) +
                       ",\"user\":" + JsonString(run.user) +
                       ",\"server_version\":" + JsonStringOrNull(run.serverVersion) +
                       ",\"library\":" + JsonStringOrNull(run.libraryPath) +
                       ",\"command_line\":" + JsonStringOrNull(run.commandLine) +
                       ",\"thresholds\":[";
    // Thresholds are joined with commas inside the array opened above.
    for (size_t i = 0; i < run.thresholds.size(); ++i) {
        const ThresholdOutcome &t = run.thresholds[i];
        line += std::string(i > 0 ? "," : "") + "{\"text\":" + JsonString(t.text) +
                ",\"measurement\":" + JsonString(t.measurement) +
                ",\"comparison\":" + JsonString(t.comparison) +
                ",\"limit\":" + JsonNumber(t.limit) + ",\"crossed\":" + JsonBool(t.crossed) +
                ",\"first_crossed\":" + (t.crossed ? JsonTime(t.firstTime) : "null") +
                ",\"first_crossed_value\":" + (t.crossed ? JsonNumber(t.firstValue) : "null") +
                "}";
    }
    line += "],\"measurements\":[";
    for (size_t i = 0; i < run.names.size(); ++i) {
        // A measurement with no statistics entry is written from Statistics{}.
        const Statistics s = i < statistics.size() ? statistics[i] : Statistics{};
        // Min, mean, percentiles and max are null without at least one good sample; change is also
        // null for rates.
        const bool any = s.samples > 0;
        if (i > 0)
            line += ',';
        line += "{\"name\":" + JsonString(run.names[i]) +
                ",\"samples\":" + std::to_string(s.samples) +
                ",\"failed\":" + std::to_string(s.errors) +
                ",\"min\":" + (any ? JsonNumber(s.min) : "null") +
                ",\"mean\":" + (any ? JsonNumber(s.mean) : "null") +
                ",\"p50\":" + (any ? JsonNumber(s.p50) : "null") +
                ",\"p95\":" + (any ? JsonNumber(s.p95) : "null") +
                ",\"p99\":" + (any ? JsonNumber(s.p99) : "null") +
                ",\"max\":" + (any ? JsonNumber(s.max) : "null") +
                ",\"change\":" + (any && !s.isRate ? JsonNumber(s.change()) : "null") +
                ",\"last_error\":" + (s.errors > 0 ? JsonString(s.lastError) : "null") +
                ",\"unit\":" + JsonString(UnitName(UnitOfMeasurement(run.names[i]), s.isRate)) +
                ",\"value_string\":" +
                (i < run.valueStrings.size() ? JsonString(run.valueStrings[i]) : "null") +
                PickedFields(PickedOf(run, i)) +
                ",\"first_failure\":" + (s.errors > 0 ? JsonTime(s.firstFailure) : "null") +
                ",\"last_failure\":" + (s.errors > 0 ? JsonTime(s.lastFailure) : "null") +
                ",\"outages\":" + std::to_string(s.outages) +
                ",\"longest_outage_seconds\":" +
                (s.errors > 0 ? JsonNumber(s.longestOutage) : "null") + "}";
    }
    // The run counts as interrupted when interruptedBy is non-zero.
    return line + "],\"interrupted\":" + JsonBool(run.interruptedBy != 0) + "}";
}

JsonlWriter::JsonlWriter(std::FILE *out, std::vector<std::string> names,
                         std::vector<PickedName> picked)
    : out_(out), names_(std::move(names)), picked_(std::move(picked)) {}

void JsonlWriter::WriteLine(const std::string &line) {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void JsonlWriter::Write(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        // Samples with an index outside names are skipped; a missing picked entry uses a default
        // PickedName.
        if (sample.measurement < names_.size())
            std::fprintf(out_, "%s\n",
                         JsonSampleLine(names_[sample.measurement], sample,
                                        sample.measurement < picked_.size()
                                            ? picked_[sample.measurement]
                                            : PickedName{})
                             .c_str());
    }
    // One flush per batch rather than per sample.
    std::fflush(out_);
}

void JsonlWriter::WriteCycle(const Cycle &cycle) { WriteLine(JsonCycleLine(cycle)); }

void JsonlWriter::WriteSummary(const RunDetails &run, const std::vector<Statistics> &statistics) {
    WriteLine(JsonSummaryLine(run, statistics));
}

} // namespace watch
