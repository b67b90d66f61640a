/*
 * Prints the end-of-run summary table, the run's detail lines and the cycle count as plain text.
 * PrintSummary turns each measurement's Statistics into one row of figure texts. It measures each
 * column's widest text, heading included, and asks LayoutSummary which columns stay and how wide
 * the names may be. Line then formats every row to that one layout. RunDetailsLines puts the
 * server, user, version and times on one line, or breaks them across indented lines when a
 * terminal width is given, and adds a line when a signal cut the run short. PrintRunDetails prints
 * those lines.
 */
#include "tools/report/summary.h"

#include "tools/report/summary_layout.h"
#include "tools/run/interruption.h"
#include "tools/text/text_width.h"
#include "tools/text/units.h"
#include "tools/text/value_format.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace watch {

namespace {

using Row = std::array<std::string, kSummaryColumns>;

// The texts of one measurement's figures, in SummaryColumn's order.
Row FigureTexts(const std::string &name, const Statistics &s) {
    const Unit unit = UnitOfMeasurement(name);
    auto shown = [&s, unit](double value) {
        // A measurement with no samples shows "-" in every value column, because its statistics
        // hold no value worth printing.
        return s.samples > 0 ? ValueText(value, s.isRate, unit) : "-";
    };
    // The texts must follow SummaryColumn's order, because Line indexes them by column. A rate has
    // no CHANGE figure, so that column shows "-".
    return {std::to_string(s.samples), std::to_string(s.errors), shown(s.min), shown(s.mean),
            shown(s.p50), shown(s.p95), shown(s.p99), shown(s.max),
            s.isRate ? "-" : shown(s.change())};
}

// One line: the name (or heading) on the left, the figures on the right of their columns.
std::string Line(const SummaryLayout &layout, const std::string &name, const Row &texts) {
    // A name longer than the layout's name width is cut in the middle by FitMiddle; a shorter one
    // is padded on the right so the figures line up.
    std::string line = PadRight(FitMiddle(name, layout.nameWidth), layout.nameWidth);
    // Only the columns the layout kept are printed, each looked up by its SummaryColumn, so a
    // dropped column does not shift the texts of the others.
    for (const SummaryLayout::Shown &shown : layout.columns)
        line += std::string(kSummaryGap, ' ') +
                PadLeft(texts[static_cast<size_t>(shown.column)], shown.width);
    return line;
}

} // namespace

void PrintSummary(std::FILE *out, const std::vector<std::string> &names,
                  const std::vector<Statistics> &statistics, std::optional<size_t> columns) {
    Row headings;
    // Each width starts at its heading's width, so no column is narrower than its heading.
    std::array<size_t, kSummaryColumns> widths{};
    for (size_t c = 0; c < kSummaryColumns; ++c) {
        headings[c] = SummaryHeading(static_cast<SummaryColumn>(c));
        widths[c] = headings[c].size();
    }
    std::vector<Row> rows;
    size_t longestName = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // at() throws std::out_of_range when statistics has fewer entries than names.
        rows.push_back(FigureTexts(names[i], statistics.at(i)));
        for (size_t c = 0; c < kSummaryColumns; ++c)
            widths[c] = std::max(widths[c], DisplayColumns(rows.back()[c]));
        // Widths are counted in display columns rather than bytes, so wide characters in a name
        // still line up.
        longestName = std::max(longestName, DisplayColumns(TerminalSafe(names[i])));
    }
    // With a terminal width, lines are limited to FittingWidth of it; without one there is no
    // limit and LayoutSummary keeps every column and whole names.
    const std::optional<size_t> limit =
        columns ? std::optional<size_t>(FittingWidth(*columns)) : std::nullopt;
    const SummaryLayout layout = LayoutSummary(longestName, widths, limit);
    // When even the columns that stay are too wide, the ends of the lines give way.
    auto print = [out, limit](const std::string &line) {
        std::fprintf(out, "%s\n", (limit ? FitEnd(line, *limit) : line).c_str());
    };
    std::fputs("\nSummary\n", out);
    print(Line(layout, "MEASUREMENT", headings));
    for (size_t i = 0; i < names.size(); ++i)
        print(Line(layout, names[i], rows[i]));
}

namespace {

std::vector<std::string> RunLines(const RunDetails &details, std::optional<size_t> columns) {
    const std::string lead = "Run: ";
    const std::string version =
        details.serverVersion.empty() ? "" : " (PostgreSQL " + details.serverVersion + ")";
    // The parts in their order, each with what joins it to the one before.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"", TerminalSafe(details.server)},
        {" ", "as " + TerminalSafe(details.user) + version + ","},
        {" ", ClockText(details.start) + " to " + ClockText(details.end)},
    };
    std::string whole = lead;
    for (const auto &[join, part] : parts)
        whole += join + part;
    // Without a terminal width, or when everything fits, the run's details stay on one line.
    if (!columns || DisplayColumns(whole) <= FittingWidth(*columns))
        return {whole};
    const size_t width = FittingWidth(*columns);
    // The indent matches "Run: " so later lines sit under the server, but it never takes more than
    // half the width. For example, a width of 8 gives an indent of 4 spaces.
    const std::string indent(std::min(lead.size(), width / 2), ' ');
    std::vector<std::string> lines = {lead};
    for (const auto &[join, part] : parts) {
        // The first part on a fresh line is never moved to a further line, even when it is too
        // wide; it is shortened instead.
        const bool fresh = lines.back() == lead || lines.back() == indent;
        if (!fresh && DisplayColumns(lines.back() + join + part) > width)
            lines.push_back(indent);
        const bool atStart = lines.back() == lead || lines.back() == indent;
        // A part at the start of a line drops its joining space, so only a continued line counts
        // the join.
        const size_t used = DisplayColumns(lines.back()) + (atStart ? 0 : join.size());
        // Room is at least 1, so FitMiddle always gets a positive width. For example, width 40
        // with "Run: " used leaves 35 columns for the server.
        const size_t room = width > used ? width - used : 1;
        lines.back() += (atStart ? "" : join) + FitMiddle(part, room);
    }
    return lines;
}

} // namespace

std::vector<std::string> RunDetailsLines(const RunDetails &details, std::optional<size_t> columns) {
    std::vector<std::string> lines = RunLines(details, columns);
    // interruptedBy 0 means the run ended normally, so no interruption line is added.
    if (details.interruptedBy == 0)
        return lines;
    char after[32];
    // The length is clamped at zero, so an end time earlier than the start prints "0.0" rather
    // than a negative duration.
    std::snprintf(after, sizeof after, "%.1f", std::max(details.end - details.start, 0.0));
    const std::string line = "Interrupted by " + InterruptionName(details.interruptedBy) +
                             " at " + ClockText(details.end) + ", after " + after + " s";
    // The interruption line is never broken; it is only cut at its end to fit the width.
    lines.push_back(columns ? FitEnd(line, FittingWidth(*columns)) : line);
    return lines;
}

void PrintRunDetails(std::FILE *out, const RunDetails &details, std::optional<size_t> columns) {
    for (const std::string &line : RunDetailsLines(details, columns))
        std::fprintf(out, "%s\n", line.c_str());
}

void PrintCycleFigures(std::FILE *out, const CycleFigures &figures, double interval) {
    // The samples of a cycle carry the times the monitor stamped on them, which say
    // nothing of what the cycle cost the server: no cycle time is shown.
    std::fprintf(out, "Cycles: %zu (every %s s), %zu late\n", figures.cycles,
                 ValueText(interval).c_str(), figures.late);
}

} // namespace watch
