// The end-of-run summary at terminal widths: which columns give way and how wide the names
// are, and the printed summary of a crafted run at 60, 80 and 120 columns.
#include "tests/tools/crafted_run.h"
#include "tools/run/running_summary.h"
#include "tools/report/summary.h"
#include "tools/report/summary_layout.h"
#include "tools/text/text_width.h"
#include "tools/text/value_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using watch::SummaryColumn;
using C = SummaryColumn;

// SAMPLES 7, ERRORS 6, then figures as wide as "1,234,567.89", "12.3/s", ...
constexpr std::array<size_t, watch::kSummaryColumns> kWidths = {7, 6, 14, 14, 10, 10, 10, 14, 10};
// Every column with its gap: 9 gaps of 2 and 95 columns of figures.
constexpr size_t kAllFigures = 113;
// ERRORS, MEAN, P95 and MAX with their gaps.
constexpr size_t kKeptFigures = 8 + 16 + 12 + 16;

// Lists the column of each shown entry in layout order, so that a case can compare a whole layout
// against an expected list with one check.
std::vector<C> Columns(const watch::SummaryLayout &layout) {
    std::vector<C> columns;
    for (const auto &shown : layout.columns)
        columns.push_back(shown.column);
    return columns;
}

// All nine columns in the order they are printed; any layout with fewer has had columns give way.
const std::vector<C> kAll = {C::Samples, C::Errors, C::Min, C::Mean, C::P50,
                             C::P95,     C::P99,    C::Max, C::Change};

// Worked from kWidths: all columns take 113, so a limit of 158 leaves the 45 of the names. At 132
// the names would get 19, fewer than 20, so CHANGE (10 plus a gap of 2) goes and they get 31. At
// 120 they would get 19 again, so MIN (16) goes too, leaving 35. At 100, P50 goes, leaving 27. At
// 61 SAMPLES and P99 both go, and the four kept columns (52) leave 9.
TEST(SummaryLayout, ColumnsGiveWayLeastImportantFirstThenNamesShorten) {
    // longestName is the widest name in columns; an empty limit means no terminal width; columns
    // and nameWidth are what the layout must give.
    const struct {
        const char *name;
        size_t longestName;
        std::optional<size_t> limit;
        std::vector<C> columns;
        size_t nameWidth;
    } cases[] = {
        {"no limit: whole names", 45, std::nullopt, kAll, 45},
        {"no limit: short names keep the heading", 4, std::nullopt, kAll, 11},
        {"room for all", 45, kAllFigures + 45, kAll, 45},
        {"names shortened", 45, kAllFigures + 30, kAll, 30},
        {"names at their least", 45, kAllFigures + 20, kAll, 20},
        {"CHANGE goes first", 45, kAllFigures + 19,
         {C::Samples, C::Errors, C::Min, C::Mean, C::P50, C::P95, C::P99, C::Max}, 31},
        {"then MIN", 45, 120,
         {C::Samples, C::Errors, C::Mean, C::P50, C::P95, C::P99, C::Max}, 35},
        {"then P50", 45, 100, {C::Samples, C::Errors, C::Mean, C::P95, C::P99, C::Max}, 27},
        {"then SAMPLES and P99", 45, 61, {C::Errors, C::Mean, C::P95, C::Max}, 9},
        {"short names keep more columns", 6, 80,
         {C::Samples, C::Errors, C::Mean, C::P95, C::P99, C::Max}, 7},
        {"the kept columns and one column of name", 45, kKeptFigures + 1,
         {C::Errors, C::Mean, C::P95, C::Max}, 1},
        {"narrower than the kept columns", 45, 20, {C::Errors, C::Mean, C::P95, C::Max}, 1},
    };
    // With 6-column names and a limit of 80, the six remaining columns take 73 and the names get
    // the 7 left over. That is more than the names need but less than the 11 they get with no
    // limit.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = watch::LayoutSummary(c.longestName, kWidths, c.limit);
        EXPECT_EQ(Columns(layout), c.columns);
        EXPECT_EQ(layout.nameWidth, c.nameWidth);
        // At or below 52 the four kept columns and a one-column name cannot fit, so the line width
        // is checked only above that.
        if (c.limit && *c.limit > kKeptFigures) {
            EXPECT_LE(layout.lineWidth(), *c.limit);
        }
    }
}

// At every width that the kept columns fit, no line is wider; a column gives way only
// when the names would be left fewer than 20 columns.
TEST(SummaryLayout, EveryWidthFits) {
    // Walks every limit from one past the kept columns (53) to 199.
    for (size_t limit = kKeptFigures + 1; limit < 200; ++limit) {
        SCOPED_TRACE(limit);
        const auto layout = watch::LayoutSummary(45, kWidths, limit);
        EXPECT_LE(layout.lineWidth(), limit);
        // A column may give way only below 133, which is every column (113) plus 20 for the names.
        if (layout.columns.size() < kAll.size()) {
            EXPECT_LT(limit, kAllFigures + 20);
        }
        // While more than the four kept columns remain, the names hold at least 20 columns; only
        // the kept four let them shrink below that.
        if (layout.columns.size() > 4) {
            EXPECT_GE(layout.nameWidth, 20u);
        }
    }
}

// One name has multi-byte UTF-8 and East Asian characters, so its byte count and its display width
// differ. "never reports" fails every sample.
const std::vector<std::string> kNames = {
    "user commits (V$SYSSTAT 1/dbgauge) per second",
    "database size (bytes)",
    "physical reads (V$SYSSTAT 1/dbgauge) per second",
    "Größe der Datenbank – 日本語の名前 (bytes)",
    "never reports",
    "locks",
};

// Each measurement's samples: distinct means, so that a row shows whose it is.
watch::RunningSummary CraftedSummary() {
    // 300 cycles: measurements 0 and 2 are rates, 2 fails every tenth cycle, 4 fails every cycle,
    // and 5 cycles through 0, 1, 2.
    watch::RunningSummary summary(kNames.size());
    std::vector<watch::Sample> samples;
    for (int t = 0; t < 300; ++t) {
        const double time = watch_test::kNoon + t;
        samples.push_back(watch_test::Good(0, time, 100 + t % 50, true));
        samples.push_back(watch_test::Good(1, time, 4e9 + t * 1e5));
        samples.push_back(t % 10 == 0 ? watch_test::Failed(2, time, "timeout")
                                      : watch_test::Good(2, time, 2.5 * (t % 7), true));
        samples.push_back(watch_test::Good(3, time, 3e7 + t));
        samples.push_back(watch_test::Failed(4, time, "ORA-00942"));
        samples.push_back(watch_test::Good(5, time, t % 3));
    }
    summary.Add(samples);
    return summary;
}

// open_memstream gives a stream that writes into a growing malloc'd buffer. text and size are read
// only after fclose, and the buffer is released with free.
std::vector<std::string> PrintedLines(const std::vector<watch::Statistics> &statistics,
                                      std::optional<size_t> columns) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    watch::PrintSummary(out, kNames, statistics, columns);
    std::fclose(out);
    std::istringstream printed(std::string(text, size));
    std::free(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);)
        lines.push_back(line);
    return lines;
}

TEST(SummaryPrinted, FitsTheTerminalWithOneRowPerMeasurement) {
    const auto statistics = CraftedSummary().Figures();
    // Three terminal widths and the empty optional, which prints with no limit.
    for (std::optional<size_t> columns : {std::optional<size_t>(60), std::optional<size_t>(80),
                                          std::optional<size_t>(120), std::optional<size_t>()}) {
        SCOPED_TRACE(columns ? std::to_string(*columns) : "no limit");
        const auto lines = PrintedLines(statistics, columns);
        // Nine lines for six measurements: a blank line, the "Summary" title, the heading row,
        // then one row each.
        ASSERT_EQ(lines.size(), 3 + kNames.size()); // a blank line, "Summary", the headings
        EXPECT_EQ(lines[1], "Summary");
        for (const std::string &line : lines) {
            if (columns) {
                // The check is strict: every printed line must be narrower than the terminal, not
                // merely as wide.
                EXPECT_LT(watch::DisplayColumns(line), *columns) << line;
            }
        }
        const std::string &headings = lines[2];
        // The four kept columns appear at every width, 60 included.
        for (const char *kept : {"ERRORS", "MEAN", "P95", "MAX"})
            EXPECT_NE(headings.find(kept), std::string::npos) << headings;
        for (size_t m = 0; m < kNames.size(); ++m) {
            SCOPED_TRACE(kNames[m]);
            const std::string &row = lines[3 + m];
            // Compares bytes, so even a shortened name must begin with its own first three bytes.
            EXPECT_EQ(row.substr(0, 3), kNames[m].substr(0, 3));
            const auto &s = statistics[m];
            // Formats the mean as the printer does, with its unit, or as "-" for a measurement
            // without a good sample, such as "never reports".
            const std::string mean =
                s.samples > 0
                    ? watch::ValueText(s.mean, s.isRate, watch::UnitOfMeasurement(kNames[m]))
                    : "-";
            // The leading space makes the mean match at the start of a cell.
            EXPECT_NE(row.find(" " + mean), std::string::npos) << row;
            // Without a limit no name is shortened.
            if (!columns) {
                EXPECT_EQ(row.substr(0, kNames[m].size()), kNames[m]);
            }
        }
        // Only at 120 columns or with no limit must every column still be shown.
        if (!columns || *columns >= 120) {
            for (const char *all : {"SAMPLES", "MIN", "P50", "P99"})
                EXPECT_NE(headings.find(all), std::string::npos) << headings;
        }
        // At 80 or fewer columns CHANGE has given way, and the first, long name ends in an
        // ellipsis.
        if (columns && *columns <= 80) {
            EXPECT_EQ(headings.find("CHANGE"), std::string::npos) << headings;
            EXPECT_NE(lines[3].find("…"), std::string::npos) << "a long name is shortened";
        }
    }
}

// The run's line after the summary: whole where it fits, else broken between its parts
// with none wider than the terminal shows on one line; a server too long for any line
// keeps its beginning and end.
TEST(RunDetailsLines, BreakBetweenPartsToFitTheTerminal) {
    // The zone is fixed at UTC so that the clock times are those of kNoon.
    watch_test::LocalZone zone("UTC0");
    watch::RunDetails run;
    run.server = "db1.example.com:5432/shop";
    run.user = "monitor";
    run.serverVersion = "16.4";
    run.start = watch_test::kNoon;
    run.end = watch_test::kNoon + 30;
    // This line is 81 columns, so it stays whole at 120 columns but breaks at 80.
    const std::string whole =
        "Run: db1.example.com:5432/shop as monitor (PostgreSQL 16.4), 12:00:00 to 12:00:30";
    EXPECT_EQ(watch::RunDetailsLines(run), std::vector<std::string>{whole});
    EXPECT_EQ(watch::RunDetailsLines(run, 120), std::vector<std::string>{whole});
    // Continuation lines are indented five spaces, as wide as "Run: ", and the breaks fall only
    // between the parts.
    EXPECT_EQ(watch::RunDetailsLines(run, 80),
              (std::vector<std::string>{"Run: db1.example.com:5432/shop as monitor (PostgreSQL 16.4),",
                                        "     12:00:00 to 12:00:30"}));
    EXPECT_EQ(watch::RunDetailsLines(run, 40),
              (std::vector<std::string>{"Run: db1.example.com:5432/shop",
                                        "     as monitor (PostgreSQL 16.4),",
                                        "     12:00:00 to 12:00:30"}));
    // A server too long for any of the widths tried, so it must be cut inside itself.
    run.server = "host=db1.example.com port=5432 dbname=shop sslmode=verify-full "
                 "sslrootcert=/etc/ssl/certs/the-company-root.pem application_name=dbgauge";
    for (size_t columns : {60u, 80u, 120u}) {
        SCOPED_TRACE(columns);
        const auto lines = watch::RunDetailsLines(run, columns);
        ASSERT_GE(lines.size(), 2u);
        for (const std::string &line : lines)
            EXPECT_LE(watch::DisplayColumns(line), watch::FittingWidth(columns)) << line;
        // The first line keeps both the start and the end of the server, so what it drops is the
        // middle.
        EXPECT_EQ(lines[0].rfind("Run: host=db1", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("application_name=dbgauge"), std::string::npos) << lines[0];
        EXPECT_EQ(lines.back().rfind("     ", 0), 0u) << lines.back();
        EXPECT_TRUE(lines.back().ends_with(" 12:00:00 to 12:00:30")) << lines.back();
    }
}

} // namespace
