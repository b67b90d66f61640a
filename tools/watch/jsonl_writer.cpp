/*
 * Renders samples, cycles and a run's summary as JSON lines, each one object with a "type" field,
 * and writes them to a stream. JsonString escapes text one code point at a time. JsonNumber writes
 * what ExactNumber gives, or null. The line builders assemble each object by string concatenation
 * in a fixed key order. JsonlWriter prints sample lines only for measurement indices it has names
 * for, and flushes after every batch or line, so a reader of the stream sees each line once it is
 * written.
 */
#include "tools/watch/jsonl_writer.h"

#include "tools/watch/text_width.h"
#include "tools/watch/value_format.h"

namespace watch {

namespace {

std::string JsonBool(bool value) { return value ? "true" : "false"; }

} // namespace

std::string JsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t begin = pos;
        // NextCodePoint moves pos past one code point. The bytes from begin to pos are copied
        // unchanged when no escape is needed, which keeps multi-byte UTF-8 sequences whole.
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
        // Bytes that are not valid UTF-8 become the replacement character, so every line stays
        // valid UTF-8.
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

std::string JsonNumber(double value) { return ExactNumber(value).value_or("null"); }

std::string JsonSampleLine(const std::string &name, const Sample &sample) {
    // A failed sample gets a null value and its error text; a good one gets its value and a null
    // error, so exactly one of the two is set.
    return "{\"type\":\"sample\",\"time\":" + JsonString(IsoTime(sample.time)) +
           ",\"measurement\":" + JsonString(name) +
           ",\"value\":" + (sample.failed ? "null" : JsonNumber(sample.value)) +
           ",\"rate\":" + JsonBool(sample.isRate) +
           ",\"error\":" + (sample.failed ? JsonString(sample.error) : "null") + "}";
}

std::string JsonCycleLine(const Cycle &cycle) {
    return "{\"type\":\"cycle\",\"number\":" + std::to_string(cycle.number) +
           ",\"start\":" + JsonString(IsoTime(cycle.start)) +
           ",\"seconds\":" + JsonNumber(cycle.seconds) + ",\"late\":" + JsonBool(cycle.late) + "}";
}

std::string JsonSummaryLine(const RunDetails &run, const std::vector<Statistics> &statistics) {
    const CycleFigures &figures = run.cycles;
    std::string line = "{\"type\":\"summary\",\"start\":" + JsonString(IsoTime(run.start)) +
                       ",\"end\":" + JsonString(IsoTime(run.end)) +
                       ",\"interval\":" + JsonNumber(run.interval) +
                       ",\"cycles\":" + std::to_string(figures.cycles) +
                       ",\"late_cycles\":" + std::to_string(figures.late) +
                       ",\"cycle_seconds_mean\":" + JsonNumber(figures.meanSeconds) +
                       ",\"cycle_seconds_max\":" + JsonNumber(figures.maxSeconds) +
                       ",\"measurements\":[";
    for (size_t i = 0; i < run.names.size(); ++i) {
        // When there are fewer statistics than names, each missing entry is an empty Statistics.
        // Its measurement shows 0 samples, 0 failed and nulls.
        const Statistics s = i < statistics.size() ? statistics[i] : Statistics{};
        // Without any good samples, the figures from min to max are written as null rather than as
        // the defaults of Statistics.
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
                ",\"last_error\":" + (s.errors > 0 ? JsonString(s.lastError) : "null") + "}";
    }
    return line + "]}";
}

JsonlWriter::JsonlWriter(std::FILE *out, std::vector<std::string> names)
    : out_(out), names_(std::move(names)) {}

// Flushed after every line, so a script reading through a pipe gets each cycle or summary line at
// once.
void JsonlWriter::WriteLine(const std::string &line) {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void JsonlWriter::Write(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        // A sample whose index has no name is skipped instead of reading past the end of names_.
        if (sample.measurement < names_.size())
            std::fprintf(out_, "%s\n", JsonSampleLine(names_[sample.measurement], sample).c_str());
    }
    std::fflush(out_);
}

void JsonlWriter::WriteCycle(const Cycle &cycle) { WriteLine(JsonCycleLine(cycle)); }

void JsonlWriter::WriteSummary(const RunDetails &run, const std::vector<Statistics> &statistics) {
    WriteLine(JsonSummaryLine(run, statistics));
}

} // namespace watch
