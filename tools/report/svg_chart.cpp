/*
 * Builds a line chart in SVG as a hand-written string, one panel per measurement stacked under a
 * heading. SvgChartElement derives a single TimeAxis from every sample, so all panels share one x
 * scale. For each measurement it then gathers that measurement's samples in time order and takes
 * the range of its good values for ValueAxisOf. A Panel appends the frame, grids, line,
 * failed-sample marks and notes to the same string. Panel keeps references to that string and to
 * both axes, so they must outlive it. Its calls run in drawing order, and later elements paint
 * over earlier ones. SvgChart adds the XML declaration and WriteSvgChart writes the result to a
 * file.
 */
#include "tools/report/svg_chart.h"

#include "tools/report/chart_scale.h"
#include "tools/report/xml_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

namespace watch {

namespace {

// Sizes are in SVG user units; the plot area is 960 - 76 - 36 = 848 wide.
constexpr double kWidth = 960, kLeft = 76, kRight = 36;
constexpr double kHeadingHeight = 48; // the run's title, server and times
constexpr double kTitleHeight = 28, kPlotHeight = 112, kAxisHeight = 44;
// Each panel is 28 + 112 + 44 = 184 units tall.
constexpr double kPanelHeight = kTitleHeight + kPlotHeight + kAxisHeight;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
// This is the most time ticks ElapsedTicks may return for the shared axis.
constexpr size_t kMostTimeTicks = 9;
// Panels take these colours by measurement index modulo the list's size, so a ninth measurement
// reuses the first colour.
const char *const kColours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#8c564b", "#e377c2", "#17becf", "#7f7f7f"};
const char *const kFailedColour = "#e00000";

// Coordinates and sizes are written with one decimal place.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Only text is lowercased, so part must already be lowercase; every call here passes a lowercase
// part.
bool Contains(const std::string &text, const std::string &part) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    return lower(text).find(part) != std::string::npos;
}

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string LocalDateTime(double time) {
    // The tiny offset lets a time such as 12.9999999 floor to 12.9999999 + 1e-6, which counts as
    // second 13 rather than 12.
    const auto seconds = static_cast<std::time_t>(std::floor(time + 1e-6));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The run's time on the x axis, shared by all panels. A run of a single instant is shown
// as one second around it. The ticks are whole steps of seconds since the origin.
struct TimeAxis {
    bool any = false;             // there is a sample
    double first = 0, last = 0;   // the times of the first and the last sample
    double low = 0, high = 1;     // the ends of the axis
    double origin = 0;            // where the elapsed seconds count from
    std::vector<double> ticks;

    // Maps low to kLeft and high to the plot's right edge. For example, with low 100 and high 200,
    // time 150 gives 76 + 424 = 500.
    double X(double time) const { return kLeft + (time - low) / (high - low) * kPlotWidth; }
};

TimeAxis TimeAxisOf(const std::vector<Sample> &samples, size_t measurements, double start) {
    TimeAxis axis;
    for (const Sample &s : samples) {
        // Samples whose measurement index is beyond the names have no panel and do not widen the
        // axis.
        if (s.measurement >= measurements)
            continue;
        axis.first = axis.any ? std::min(axis.first, s.time) : s.time;
        axis.last = axis.any ? std::max(axis.last, s.time) : s.time;
        axis.any = true;
    }
    if (!axis.any)
        return axis;
    axis.low = axis.first;
    axis.high = axis.last;
    // A span under one second is widened to one second around its middle. For example, a single
    // sample at 50 gives an axis of 49.5 to 50.5, so X never divides by zero.
    if (axis.high - axis.low < 1) {
        const double middle = (axis.low + axis.high) / 2;
        axis.low = middle - 0.5;
        axis.high = middle + 0.5;
    }
    // Elapsed labels count from the run's start when it is known (positive), otherwise from the
    // first sample.
    axis.origin = start > 0 ? start : axis.first;
    axis.ticks = ElapsedTicks(axis.origin, axis.low, axis.high, kMostTimeTicks);
    return axis;
}

// The samples of one measurement in time order.
std::vector<const Sample *> SeriesOf(const std::vector<Sample> &samples, size_t index) {
    std::vector<const Sample *> series;
    for (const Sample &s : samples)
        if (s.measurement == index)
            series.push_back(&s);
    // stable_sort keeps samples with equal times in their input order.
    std::stable_sort(series.begin(), series.end(),
                     [](const Sample *a, const Sample *b) { return a->time < b->time; });
    return series;
}

// The median time between two samples of a series; 0 when it has no two at different times.
double UsualInterval(const std::vector<const Sample *> &series) {
    std::vector<double> intervals;
    // Steps of zero or backwards are skipped, so repeated times do not pull the median down to
    // zero.
    for (size_t i = 1; i < series.size(); ++i)
        if (series[i]->time > series[i - 1]->time)
            intervals.push_back(series[i]->time - series[i - 1]->time);
    if (intervals.empty())
        return 0;
    // With an even count this takes the upper middle. For example, intervals {1, 2, 3, 4} give 3.
    auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

class Panel {
public:
    Panel(std::string &svg, const TimeAxis &time, const ValueAxis &values, double top)
        : svg_(svg), time_(time), values_(values), top_(top) {}

    // The plot starts below the panel's title band; the axis labels sit in the band below
    // PlotBottom.
    double PlotTop() const { return top_ + kTitleHeight; }
    double PlotBottom() const { return PlotTop() + kPlotHeight; }

    void Frame(const std::string &title) {
        svg_ += "<title>" + XmlEscape(title) + "</title>\n";
        svg_ += "<text class=\"panel-title\" x=\"" + Number(kLeft) + "\" y=\"" + Number(top_ + 18) +
                "\" font-weight=\"bold\">" + XmlEscape(title) + "</text>\n";
        svg_ += "<rect class=\"plot\" x=\"" + Number(kLeft) + "\" y=\"" + Number(PlotTop()) +
                "\" width=\"" + Number(kPlotWidth) + "\" height=\"" + Number(kPlotHeight) +
                "\" fill=\"none\" stroke=\"#999\"/>\n";
    }

    // Vertical gridlines at the time ticks, each labelled with the seconds since the run's
    // start and, under them, the clock time; the rows' units on the left.
    void TimeGrid() {
        // The elapsed seconds and the clock time form two label rows under the plot, 16 and 31
        // units below it.
        const double elapsedY = PlotBottom() + 16, clockY = PlotBottom() + 31;
        svg_ += "<g class=\"x-axis\" text-anchor=\"middle\">\n";
        for (double tick : time_.ticks) {
            const std::string x = Number(time_.X(tick));
            svg_ += "<line class=\"grid\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Number(PlotTop()) +
                    "\" y2=\"" + Number(PlotBottom() + 4) + "\" stroke=\"#e3e3e3\"/>\n";
            svg_ += "<text class=\"elapsed\" x=\"" + x + "\" y=\"" + Number(elapsedY) + "\">" +
                    ElapsedLabel(tick - time_.origin) + "</text>\n";
            svg_ += "<text class=\"clock\" x=\"" + x + "\" y=\"" + Number(clockY) +
                    "\" fill=\"#666\">" + ClockLabel(tick) + "</text>\n";
        }
        // The row captions are drawn only when there are ticks to caption.
        if (!time_.ticks.empty()) {
            const std::string x = Number(kLeft - 7);
            svg_ += "<text class=\"caption\" x=\"" + x + "\" y=\"" + Number(elapsedY) +
                    "\" text-anchor=\"end\">since start</text>\n";
            svg_ += "<text class=\"caption\" x=\"" + x + "\" y=\"" + Number(clockY) +
                    "\" text-anchor=\"end\" fill=\"#666\">" + UtcOffsetLabel(time_.origin) +
                    "</text>\n";
        }
        svg_ += "</g>\n";
    }

    // Horizontal gridlines and labels at the value ticks.
    void ValueGrid(SeriesUnit unit) {
        svg_ += "<g class=\"y-axis\" text-anchor=\"end\">\n";
        for (double tick : values_.ticks) {
            const std::string y = Number(Y(tick));
            svg_ += "<line class=\"grid\" x1=\"" + Number(kLeft - 4) + "\" x2=\"" +
                    Number(kLeft + kPlotWidth) + "\" y1=\"" + y + "\" y2=\"" + y +
                    "\" stroke=\"#e3e3e3\"/>\n";
            svg_ += "<text x=\"" + Number(kLeft - 7) + "\" y=\"" + Number(Y(tick) + 4) + "\">" +
                    XmlEscape(AxisLabel(tick, values_.step, unit)) + "</text>\n";
        }
        svg_ += "</g>\n";
    }

    // The good samples as one path, with a new subpath after a failed sample or a pause
    // (a marked one, or with Pauses::InTimes one of more than kPauseIntervals usual
    // intervals); a sample alone between two breaks is a dot.
    void Line(const std::vector<const Sample *> &series, const char *colour, Pauses pauses) {
        // A gap of 0 turns off breaks found in the times. That happens with Pauses::Marked, or
        // when no usual interval exists. For example, a usual interval of 5 s gives a gap of 11 s,
        // so a 12 s jump breaks the line.
        const double gap = pauses == Pauses::InTimes ? UsualInterval(series) * kPauseIntervals : 0;
        std::string path, dots;
        const Sample *previous = nullptr;
        size_t run = 0; // good samples in the current subpath
        const Sample *runStart = nullptr;
        auto endRun = [&] {
            if (run == 1)
                dots += "<circle cx=\"" + Number(time_.X(runStart->time)) + "\" cy=\"" +
                        Number(Y(runStart->value)) + "\" r=\"2\"/>\n";
            run = 0;
        };
        for (const Sample *s : series) {
            // previous also moves past failed samples, so a gap is measured from the last sample
            // of any kind.
            const bool pause = s->pauseBefore ||
                               (previous != nullptr && gap > 0 && s->time - previous->time > gap);
            previous = s;
            // A failed sample or a pause closes the current subpath; a subpath of a single sample
            // becomes a dot.
            if (s->failed || pause)
                endRun();
            if (s->failed)
                continue;
            // "M" starts a new subpath at the first good sample after a break, and "L" extends the
            // current one.
            path += (run == 0 ? "M" : "L") + Number(time_.X(s->time)) + "," + Number(Y(s->value));
            if (run++ == 0)
                runStart = s;
        }
        // This closes the last subpath, so a lone sample at the end still gets its dot.
        endRun();
        svg_ += "<path class=\"series\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
                "stroke=\"" + std::string(colour) + "\" d=\"" + path + "\"/>\n";
        if (!dots.empty())
            svg_ += "<g class=\"dots\" fill=\"" + std::string(colour) + "\">\n" + dots + "</g>\n";
    }

    // A red triangle on the time axis for every failed sample, with its time and text.
    void FailedMarks(const std::vector<const Sample *> &series) {
        std::string marks;
        for (const Sample *s : series) {
            if (!s->failed)
                continue;
            // Each triangle points up from the plot's bottom edge: 8 units tall and 8 wide. Its
            // title gives the sample's time and error text as a tooltip.
            marks += "<path class=\"failed-mark\" d=\"M" + Number(time_.X(s->time)) + "," +
                     Number(PlotBottom() - 8) + "l4,8h-8z\"><title>" +
                     XmlEscape(ClockLabel(s->time) + " failed: " + s->error) + "</title></path>\n";
        }
        if (!marks.empty())
            svg_ += "<g class=\"failed\" fill=\"" + std::string(kFailedColour) + "\">\n" + marks + "</g>\n";
    }

    void Note(const std::string &text) {
        svg_ += "<text class=\"note\" x=\"" + Number(kLeft + 10) + "\" y=\"" +
                Number(PlotTop() + 20) + "\" fill=\"#666\">" + XmlEscape(text) + "</text>\n";
    }

private:
    // Maps the axis's low value to the plot's bottom and its high value to the top.
    double Y(double value) const {
        return PlotBottom() - (value - values_.low) / (values_.high - values_.low) * kPlotHeight;
    }

    std::string &svg_;
    const TimeAxis &time_;
    const ValueAxis &values_;
    double top_;
};

} // namespace

SeriesUnit SeriesUnitOf(const std::string &name, bool rateSamples) {
    SeriesUnit unit;
    unit.unit = UnitOfMeasurement(name);
    // A measurement counts as per second when any of its samples were rates, or when its name says
    // "per second", case ignored.
    unit.perSecond = rateSamples || Contains(name, "per second");
    return unit;
}

SeriesUnit SeriesUnitOf(const std::string &name, const std::vector<Sample> &samples, size_t index) {
    // Only good samples decide, so a rate flag on a failed sample does not make the measurement a
    // rate.
    return SeriesUnitOf(name, std::any_of(samples.begin(), samples.end(), [index](const Sample &s) {
                            return s.measurement == index && s.isRate && !s.failed;
                        }));
}

std::string UnitPhrase(SeriesUnit unit) {
    // A count has no unit word, so a counted rate reads just "per second".
    const std::string word = unit.unit == Unit::Bytes ? "bytes" : unit.unit == Unit::Milliseconds ? "ms" : "";
    if (!unit.perSecond)
        return word;
    return word.empty() ? "per second" : word + " per second";
}

std::string TitleWithUnit(const std::string &name, SeriesUnit unit) {
    std::string missing;
    // A unit word is added only when the name lacks it. For example, "redo size per second" in
    // bytes becomes "redo size per second (bytes)".
    if (unit.unit == Unit::Bytes && !Contains(name, "bytes"))
        missing = "bytes";
    if (unit.unit == Unit::Milliseconds && !Contains(name, "(ms)"))
        missing = "ms";
    if (unit.perSecond && !Contains(name, "per second"))
        missing += missing.empty() ? "per second" : " per second";
    return missing.empty() ? name : name + " (" + missing + ")";
}

std::string AxisLabel(double value, double step, SeriesUnit unit) {
    std::string label = TickLabel(value, step, unit.unit);
    // Zero gets no unit, so the axis's base reads just "0".
    if (label == "0")
        return label;
    if (unit.unit == Unit::Milliseconds)
        label += " ms";
    return unit.perSecond ? label + "/s" : label;
}

ChartRun ChartRunOf(const RunDetails &run) { return {run.server, run.start, run.end}; }

namespace {

// The heading above the panels: "dbgauge watch: SERVER" and the run's local start and
// end, its length and the clock's zone.
std::string Heading(const ChartRun &run, const TimeAxis &time) {
    // A positive start means the run's own times are known; otherwise the heading uses the first
    // and last sample times.
    const bool started = run.start > 0;
    const double from = started ? run.start : time.first;
    // The end is never earlier than the start, so the length shown is never negative.
    const double to = started ? std::max(run.end, run.start) : time.last;
    std::string title = "dbgauge watch";
    if (!run.server.empty())
        title += ": " + run.server;
    std::string times;
    if (started || time.any) {
        const std::string begin = LocalDateTime(from), end = LocalDateTime(to);
        times = (started ? "Run from " : "Samples from ") + begin + " to " +
                (end.substr(0, 10) == begin.substr(0, 10) ? end.substr(11) : end) + " (" +
                ElapsedLabel(to - from) + "), " + UtcOffsetLabel(from);
    } else {
        times = "No sample";
    }
    return "<g class=\"run\">\n<text class=\"run-title\" x=\"" + Number(kLeft) +
           "\" y=\"20\" font-size=\"15\" font-weight=\"bold\">" + XmlEscape(title) +
           "</text>\n<text class=\"run-times\" x=\"" + Number(kLeft) + "\" y=\"38\">" +
           XmlEscape(times) + "</text>\n</g>\n";
}

} // namespace

std::string SvgChartElement(const std::vector<std::string> &names, const std::vector<Sample> &samples,
                            Pauses pauses, const ChartRun &run) {
    const TimeAxis time = TimeAxisOf(samples, names.size(), run.start);
    // With no measurements, the height still allows one panel.
    const double height =
        kHeadingHeight + kPanelHeight * static_cast<double>(std::max<size_t>(names.size(), 1));
    std::string title = "dbgauge watch";
    if (!run.server.empty())
        title += ": " + run.server;
    // The document's title carries the sample times only when there is a sample.
    if (time.any)
        title += ", " + ClockLabel(time.first) + " to " + ClockLabel(time.last);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Number(kWidth) +
                      " " + Number(height) + "\" width=\"" + Number(kWidth) + "\" height=\"" +
                      Number(height) + "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\">\n"
                      "<title>" + XmlEscape(title) + "</title>\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
                      Heading(run, time);
    for (size_t m = 0; m < names.size(); ++m) {
        const auto series = SeriesOf(samples, m);
        const SeriesUnit unit = SeriesUnitOf(names[m], samples, m);
        // least and most cover only good samples and stay 0 when there are none; ValueAxisOf then
        // gets the range 0 to 0.
        double least = 0, most = 0;
        size_t good = 0;
        for (const Sample *s : series) {
            if (s->failed)
                continue;
            least = good == 0 ? s->value : std::min(least, s->value);
            most = good == 0 ? s->value : std::max(most, s->value);
            ++good;
        }
        svg += "<g class=\"panel\">\n";
        const ValueAxis values = ValueAxisOf(least, most, unit.unit);
        // Panel m starts below the heading and the m panels above it. For example, m = 2 starts at
        // 48 + 2 × 184 = 416.
        Panel panel(svg, time, values, kHeadingHeight + kPanelHeight * static_cast<double>(m));
        panel.Frame(TitleWithUnit(names[m], unit));
        panel.TimeGrid();
        panel.ValueGrid(unit);
        panel.Line(series, kColours[m % std::size(kColours)], pauses);
        panel.FailedMarks(series);
        // An empty panel, or one where every sample failed, gets a note in place of a line.
        if (series.empty())
            panel.Note("no sample");
        else if (good == 0)
            panel.Note("no good sample: all " + std::to_string(series.size()) + " failed");
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

std::string SvgChart(const std::vector<std::string> &names, const std::vector<Sample> &samples,
                     Pauses pauses, const ChartRun &run) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + SvgChartElement(names, samples, pauses, run);
}

bool WriteSvgChart(const std::string &path, const std::vector<std::string> &names,
                   const std::vector<Sample> &samples, Pauses pauses, const ChartRun &run) {
    // Any existing file at path is replaced.
    std::ofstream out(path, std::ios::trunc);
    out << SvgChart(names, samples, pauses, run);
    out.close();
    // fail() after close reports a file that could not be opened as well as a write that failed.
    return !out.fail();
}

} // namespace watch
