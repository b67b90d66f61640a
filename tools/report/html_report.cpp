/*
 * Builds one self-contained XHTML report of a watch run and writes it to a file. Page gathers the
 * markup in a single string: Element escapes its text with XmlEscape, while Raw appends markup
 * unescaped. HtmlReport calls the section builders in a fixed order: run details, the
 * per-measurement summary table, outages, failure texts, then the SVG chart. The chart is drawn
 * with Pauses::Marked, so the chart samples passed in are expected to carry their own pause
 * breaks, as ChartSeries::Samples gives them. The Outages and Failed samples sections are left out
 * entirely when no measurement failed.
 */
#include "tools/report/html_report.h"

#include "include/dbgauge.h"
#include "tools/report/chart_scale.h"
#include "tools/report/summary.h"
#include "tools/report/svg_chart.h"
#include "tools/report/xml_text.h"
#include "tools/run/interruption.h"
#include "tools/text/value_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace watch {

namespace {

// At most this many failure texts of a measurement get rows of their own; any further ones are
// summed up on one extra row.
constexpr size_t kTextsPerMeasurement = 5;

const char *const kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #ccc;padding:.25em .6em;text-align:left;vertical-align:top}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "code{font-size:90%;word-break:break-all}"
    "svg{max-width:100%;height:auto}";

// How the numbers of one summary row are shown: the same prefix and decimals for all of
// them, so that the row reads as one column of figures.
struct RowFormat {
    bool bytes = false;
    // Indexes kBinary in Formatted, so it must stay within 0..6.
    int power = 0;    // bytes: the power of 1024 of the prefix
    int decimals = 2; // two, more when the smallest non-zero value needs them
};

// The largest absolute figure of the row picks the binary prefix, and the smallest non-zero one
// picks the decimals. For example, bytes with a largest value of 3,000,000 stop at power 2 (MiB),
// because 1024^3 = 1,073,741,824 is larger.
RowFormat RowFormatOf(const Statistics &s, bool bytes) {
    RowFormat format;
    format.bytes = bytes;
    const double values[] = {s.min, s.mean, s.p50, s.p95, s.p99, s.max};
    double largest = 0, smallest = 0;
    for (double v : values) {
        largest = std::max(largest, std::fabs(v));
        // Zeros are skipped so that a zero minimum does not force the most decimals on the whole
        // row.
        if (v != 0)
            smallest = smallest == 0 ? std::fabs(v) : std::min(smallest, std::fabs(v));
    }
    if (bytes) {
        // The cap at 6 keeps the prefix within EiB, the last entry of kBinary.
        while (format.power < 6 && largest >= std::pow(1024.0, format.power + 1))
            ++format.power;
        // Decimals are judged in the shown prefix. For example, a smallest value of 512 B in a MiB
        // row is 0.000488, floor(log10) is -4, and 2 + 4 gives 6 decimals.
        smallest /= std::pow(1024.0, format.power);
    }
    // Three significant digits of the smallest value, up to six decimals.
    if (smallest > 0 && smallest < 1)
        format.decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(smallest))), 2, 6);
    return format;
}

// "-1,234,567.89": the integer part in groups of three.
std::string Grouped(double value, int decimals) {
    // Large enough for any finite double printed with %f, since RowFormat asks for at most six
    // decimals.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    const std::string plain = text;
    const size_t sign = plain[0] == '-' ? 1 : 0;
    // With no decimal point (decimals 0), find gives npos, so the whole text counts as the integer
    // part.
    const size_t point = std::min(plain.find('.'), plain.size());
    std::string grouped = plain.substr(0, sign);
    for (size_t at = sign; at < point; ++at) {
        // A comma goes before each digit whose count of remaining integer digits is a multiple of
        // three. For "-1234567.89", sign is 1 and point is 8; at 2, 8 - 2 = 6, so the text reads
        // "-1,234,567.89".
        if (at > sign && (point - at) % 3 == 0)
            grouped += ',';
        grouped += plain[at];
    }
    return grouped + plain.substr(point);
}

std::string Formatted(double value, const RowFormat &format) {
    static const char *const kBinary[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (!format.bytes)
        return Grouped(value, format.decimals);
    return Grouped(value / std::pow(1024.0, format.power), format.decimals) + " " +
           kBinary[format.power];
}

// Below a minute the value is shown with three significant digits. From a minute up it is shown
// with one decimal plus h:mm:ss of the rounded seconds, e.g. 3725.4 gives "3725.4 s (1:02:05)".
// Hours are not padded.
std::string Seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3g s", seconds);
    if (seconds >= 60) {
        const auto whole = static_cast<long long>(std::llround(seconds));
        std::snprintf(text, sizeof text, "%.1f s (%lld:%02lld:%02lld)", seconds, whole / 3600,
                      whole / 60 % 60, whole % 60);
    }
    return text;
}

class Page {
public:
    // Attributes are appended right after the tag name, so callers pass them with a leading space,
    // as in " class=\"number\"".
    void Open(const std::string &tag, const std::string &attributes = "") {
        html_.append("<").append(tag).append(attributes).append(">");
    }
    // Only closing tags end a line; Element leaves the line open.
    void Close(const std::string &tag) { html_.append("</").append(tag).append(">\n"); }
    // <tag>text</tag>, the text escaped.
    void Element(const std::string &tag, const std::string &text, const std::string &attributes = "") {
        Open(tag, attributes);
        html_.append(XmlEscape(text)).append("</").append(tag).append(">");
    }
    void DetailRow(const std::string &heading, const std::string &text) {
        Open("tr");
        Element("th", heading);
        Element("td", text);
        Close("tr");
    }
    // Nothing is escaped here, so it takes only markup built by this code or by the chart.
    void Raw(const std::string &markup) { html_ += markup; }
    const std::string &text() const { return html_; }

private:
    std::string html_;
};

// The table of the run's settings, times and cycle counts; the rows for command line, library
// path, interruption and cycles appear only when they hold something.
void RunSection(Page &page, const RunDetails &run) {
    page.Element("h2", "Run");
    page.Raw("\n");
    page.Open("table", " class=\"run\"");
    page.Raw("\n");
    page.DetailRow("dbgauge", DBGAUGE_VERSION);
    if (!run.commandLine.empty()) {
        page.Open("tr");
        page.Element("th", "Command line");
        page.Open("td");
        page.Element("code", run.commandLine);
        page.Close("td");
        page.Close("tr");
    }
    page.DetailRow("Server", run.server);
    page.DetailRow("User", run.user);
    page.DetailRow("Server version", run.serverVersion.empty() ? "unknown" : run.serverVersion);
    if (!run.libraryPath.empty())
        page.DetailRow("Monitor library", run.libraryPath);
    page.DetailRow("Start", IsoTime(run.start));
    page.DetailRow("End", IsoTime(run.end));
    // Clamped so that an end before the start shows a duration of zero.
    page.DetailRow("Duration", Seconds(std::max(run.end - run.start, 0.0)));
    if (run.interruptedBy != 0)
        page.DetailRow("Interrupted", "cut short by " + InterruptionName(run.interruptedBy));
    // An interval of zero or less means the library sampled on its own schedule.
    page.DetailRow("Interval", run.interval > 0 ? Seconds(run.interval)
                                                : "the library's own sampling interval "
                                                  "(SamplingRate of its dbgauge.cfg)");
    if (run.cycles.cycles > 0) {
        const CycleFigures &figures = run.cycles;
        page.DetailRow("Cycles", std::to_string(figures.cycles) + ", " +
                                     std::to_string(figures.late) + " of them late");
    }
    page.Close("table");
}

// One row per watched name, even past the measurements the summary holds: those rows get empty
// Statistics and show "-" for every figure.
void SummarySection(Page &page, const RunDetails &run, const RunningSummary &summary) {
    const auto statistics = summary.Figures();
    page.Element("h2", "Measurements");
    page.Raw("\n");
    page.Open("table", " class=\"summary\"");
    page.Raw("\n");
    page.Open("tr");
    for (const char *heading : {"Measurement", "Value string", "Unit", "Samples", "Failed", "Min",
                                "Mean", "P50", "P95", "P99", "Max"})
        page.Element("th", heading);
    page.Close("tr");
    for (size_t m = 0; m < run.names.size(); ++m) {
        const bool summarised = m < statistics.size();
        const Statistics s = summarised ? statistics[m] : Statistics{};
        // The rate flag is asked for only for measurements the summary covers, so HasRateSamples
        // never gets an index past them.
        const SeriesUnit unit =
            SeriesUnitOf(run.names[m], summarised && summary.HasRateSamples(m));
        const RowFormat format = RowFormatOf(s, unit.unit == Unit::Bytes);
        const std::string number = " class=\"number\"";
        page.Open("tr");
        page.Element("td", run.names[m]);
        page.Open("td");
        page.Element("code", m < run.valueStrings.size() ? run.valueStrings[m] : "");
        page.Close("td");
        page.Element("td", UnitPhrase(unit));
        page.Element("td", std::to_string(s.samples), number);
        page.Element("td", std::to_string(s.errors), number);
        // All six figures share the row's format, so they line up with the same prefix and
        // decimals.
        for (double value : {s.min, s.mean, s.p50, s.p95, s.p99, s.max})
            page.Element("td", s.samples > 0 ? Formatted(value, format) : "-", number);
        page.Close("tr");
    }
    page.Close("table");
}

// When each measurement failed: its first and last failed sample, how many outages
// (stretches of failed samples with no good one between them) and the longest of them.
void OutagesSection(Page &page, const RunDetails &run, const std::vector<Statistics> &statistics) {
    // Bounded by both sizes so that names and statistics index the same measurements.
    const size_t measurements = std::min(run.names.size(), statistics.size());
    bool any = false;
    for (size_t m = 0; m < measurements; ++m)
        any = any || statistics[m].errors > 0;
    if (!any)
        return;
    page.Element("h2", "Outages");
    page.Raw("\n");
    page.Element("p", "An outage lasts from its first failed sample to the good sample that "
                      "ends it, or to its last failed sample when the run ended in it.");
    page.Raw("\n");
    page.Open("table", " class=\"outages\"");
    page.Raw("\n");
    page.Open("tr");
    for (const char *heading : {"Measurement", "Failed", "First failure", "Last failure",
                                "Outages", "Longest outage"})
        page.Element("th", heading);
    page.Close("tr");
    const std::string number = " class=\"number\"";
    for (size_t m = 0; m < measurements; ++m) {
        const Statistics &s = statistics[m];
        if (s.errors == 0)
            continue;
        page.Open("tr");
        page.Element("td", run.names[m]);
        page.Element("td", std::to_string(s.errors), number);
        page.Element("td", IsoTime(s.firstFailure));
        page.Element("td", IsoTime(s.lastFailure));
        page.Element("td", std::to_string(s.outages), number);
        page.Element("td", Seconds(s.longestOutage), number);
        page.Close("tr");
    }
    page.Close("table");
}

// The distinct texts of each measurement's failed samples, most frequent first; texts
// beyond what FailureTexts keeps are counted on the measurement's last row.
void FailuresSection(Page &page, const RunDetails &run, const RunningSummary &summary) {
    // Bounded by the names and the summary's measurements, like the outages table.
    const size_t measurements = std::min(run.names.size(), summary.measurements());
    bool any = false;
    for (size_t m = 0; m < measurements; ++m)
        any = any || !summary.Failures(m).empty();
    if (!any)
        return;
    page.Element("h2", "Failed samples");
    page.Raw("\n");
    page.Open("table", " class=\"failures\"");
    page.Raw("\n");
    page.Open("tr");
    for (const char *heading : {"Measurement", "Samples", "First at", "Text"})
        page.Element("th", heading);
    page.Close("tr");
    const std::string number = " class=\"number\"";
    for (size_t m = 0; m < measurements; ++m) {
        const FailureTexts &failures = summary.Failures(m);
        const auto ordered = failures.MostFrequentFirst();
        for (size_t i = 0; i < ordered.size() && i < kTextsPerMeasurement; ++i) {
            page.Open("tr");
            page.Element("td", run.names[m]);
            page.Element("td", std::to_string(ordered[i].count), number);
            page.Element("td", IsoTime(ordered[i].first));
            page.Element("td", ordered[i].text);
            page.Close("tr");
        }
        // The texts past the first five; min keeps the unsigned subtraction from wrapping when
        // there are fewer.
        const size_t others = ordered.size() - std::min(ordered.size(), kTextsPerMeasurement);
        // No extra row when no text is hidden and no samples went uncounted.
        if (others == 0 && failures.otherSamples() == 0)
            continue;
        std::string text = "and " + std::to_string(others) + " other texts";
        if (failures.otherSamples() > 0)
            text += "; the samples counted here had texts first seen after " +
                    std::to_string(FailureTexts::kKeptTexts) + " distinct ones";
        page.Open("tr");
        page.Element("td", run.names[m]);
        // The count shown is that of samples whose texts came after kKeptTexts distinct ones; it
        // is empty when there are none.
        page.Element("td", failures.otherSamples() > 0 ? std::to_string(failures.otherSamples()) : "",
                     number);
        page.Element("td", "");
        page.Element("td", text);
        page.Close("tr");
    }
    page.Close("table");
}

} // namespace

// The title and the run section show the start time through IsoTime. The style sheet is inlined so
// that the page needs no other file.
std::string HtmlReport(const RunDetails &run, const RunningSummary &summary,
                       const std::vector<Sample> &chartSamples) {
    Page page;
    page.Raw("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
             "<meta charset=\"UTF-8\"/>\n");
    page.Element("title", "dbgauge watch report: " + run.server + ", " + IsoTime(run.start));
    page.Raw("\n<style>");
    page.Raw(kStyle);
    page.Raw("</style>\n</head>\n<body>\n");
    page.Element("h1", "dbgauge watch report");
    page.Raw("\n");
    RunSection(page, run);
    SummarySection(page, run, summary);
    OutagesSection(page, run, summary.Figures());
    FailuresSection(page, run, summary);
    page.Element("h2", "Chart");
    page.Raw("\n");
    // Pauses::Marked trusts each sample's pauseBefore flag, which ChartSeries sets for every pause
    // it sees.
    page.Raw(SvgChartElement(run.names, chartSamples, Pauses::Marked, ChartRunOf(run)));
    page.Raw("</body>\n</html>\n");
    return page.text();
}

// Truncates any existing file. Checking fail after close reports an open, write or close failure
// as false.
bool WriteHtmlReport(const std::string &path, const RunDetails &run,
                     const RunningSummary &summary, const std::vector<Sample> &chartSamples) {
    std::ofstream out(path, std::ios::trunc);
    out << HtmlReport(run, summary, chartSamples);
    out.close();
    return !out.fail();
}

} // namespace watch
