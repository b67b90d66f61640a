/*
 * Renders sampled measurements as a Prometheus text or OpenMetrics exposition. Fold updates one
 * series' state from each sample. Exposition groups the series by family name and writes each
 * family's header, with one line per series that has a good sample. It then adds dbgauge_up and
 * dbgauge_sample_errors lines for every series. series and states are matched by index, and at()
 * throws when states is shorter.
 */
#include "tools/metrics/exposition.h"

#include "tools/text/text_width.h"
#include "tools/text/value_format.h"

#include <cmath>
#include <unordered_map>

namespace metrics {

namespace {

// Backslash and newline are always escaped, double quotes only when quotes is set (label values,
// not HELP text), over the text watch::ValidUtf8 gives.
std::string Escaped(std::string_view text, bool quotes) {
    std::string out;
    for (const char c : watch::ValidUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

std::string Labels(const SeriesLabels &labels) {
    return "{server=\"" + LabelValue(labels.server) + "\",database=\"" +
           LabelValue(labels.database) + "\",object=\"" + LabelValue(labels.object) +
           "\",counter=\"" + LabelValue(labels.counter) + "\",instance=\"" +
           LabelValue(labels.instance) + "\"}";
}

std::string Number(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    return *watch::ExactNumber(value);
}

// The TYPE, UNIT and HELP lines of a family; returns the name of its samples.
std::string Header(std::string &out, ExpositionFormat format, const std::string &family,
                   bool counter, const std::string &unit, const std::string &help) {
    const bool open = format == ExpositionFormat::OpenMetrics;
    // Example: family dbgauge_reads as a counter gives samples dbgauge_reads_total; OpenMetrics
    // declares TYPE and HELP on dbgauge_reads, the Prometheus text format on dbgauge_reads_total.
    const std::string sample = family + (counter ? "_total" : "");
    const std::string &named = open ? family : sample;
    out += "# TYPE " + named + (counter ? " counter\n" : " gauge\n");
    // A unit is only declared where the family's name ends with it, as OpenMetrics asks.
    const std::string suffix = "_" + unit;
    // Example: with unit bytes, family x_bytes declares it, but a family named just bytes does
    // not, since the name must be longer than the suffix.
    if (open && !unit.empty() && family.size() > suffix.size() &&
        family.compare(family.size() - suffix.size(), suffix.size(), suffix) == 0)
        out += "# UNIT " + family + " " + unit + "\n";
    out += "# HELP " + named + " " + Escaped(help, false) + "\n";
    return sample;
}

} // namespace

void Fold(SeriesState &state, const watch::Sample &sample) {
    // failed follows the latest sample and value keeps the last good one; errors only grows, and
    // sampled stays set once any sample succeeded.
    state.failed = sample.failed;
    if (sample.failed) {
        ++state.errors;
        return;
    }
    state.sampled = true;
    state.value = sample.value;
}

std::string LabelValue(std::string_view text) { return Escaped(text, true); }

const char *ContentType(ExpositionFormat format) {
    return format == ExpositionFormat::OpenMetrics
               ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
               : "text/plain; version=0.0.4; charset=utf-8";
}

std::string Exposition(const std::vector<Series> &series, const std::vector<SeriesState> &states,
                       ExpositionFormat format) {
    std::string out;
    // Each family's series in the order of its first one: one pass, not one per family.
    std::vector<std::vector<size_t>> families;
    std::unordered_map<std::string_view, size_t> familyOf;
    for (size_t i = 0; i < series.size(); ++i) {
        // emplace keeps the first index for a name; the keys view the series' own strings, which
        // live through this call.
        const auto [at, added] = familyOf.emplace(series[i].family, families.size());
        if (added)
            families.emplace_back();
        families[at->second].push_back(i);
    }
    for (const std::vector<size_t> &members : families) {
        const Series &family = series[members.front()];
        const std::string sample =
            Header(out, format, family.family, family.counter, family.unit, family.help);
        for (const size_t i : members) {
            const SeriesState &state = states.at(i);
            // A series with no good sample yet, or whose last sample failed, gets no value line;
            // dbgauge_up below shows it as 0.
            if (!state.sampled || state.failed)
                continue;
            out += sample + Labels(series[i].labels) + " " +
                   Number(state.value * series[i].scale) + "\n";
        }
    }
    Header(out, format, "dbgauge_up", false, "",
           "1 when the measurement's last sample succeeded, 0 when it failed or none has "
           "arrived yet");
    for (size_t i = 0; i < series.size(); ++i) {
        const SeriesState &state = states.at(i);
        out += "dbgauge_up" + Labels(series[i].labels) +
               (state.sampled && !state.failed ? " 1\n" : " 0\n");
    }
    Header(out, format, "dbgauge_sample_errors", true, "",
           "Samples of the measurement that failed since dbgauge started");
    for (size_t i = 0; i < series.size(); ++i) {
        out += "dbgauge_sample_errors_total" + Labels(series[i].labels) + " " +
               std::to_string(states.at(i).errors) + "\n";
    }
    // Only OpenMetrics ends with the EOF marker.
    if (format == ExpositionFormat::OpenMetrics)
        out += "# EOF\n";
    return out;
}

} // namespace metrics
