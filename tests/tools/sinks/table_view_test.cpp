// The live table's screens and plain lines, computed for given terminal sizes.
#include "tests/e2e/terminal_screen.h"
#include "tools/sinks/table_view.h"
#include "tools/text/text_width.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using watch::Sample;
using watch::ScreenLine;
using watch::ScreenSize;
using watch::TableView;

// Base time in seconds for every run and sample; screens are drawn at fixed offsets from it, so
// elapsed and remaining times come out the same on every run.
constexpr double kStart = 1797107101.0;

// A view that writes its plain lines to memory.
class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The view writes to a growing memory buffer, so its plain lines can be read back with
        // Printed; if the stream cannot be opened, the test stops here.
        out_ = open_memstream(&buffer_, &size_);
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        // The view holds out_, so it is destroyed before the stream is closed; the other order
        // would leave it with a closed stream.
        view_.reset();
        std::fclose(out_);
        // After fclose the caller owns the buffer that open_memstream allocated, and must free it.
        std::free(buffer_);
    }
    TableView &View(std::vector<std::string> names) {
        // Each call replaces any earlier view; the names fix the rows and their order, and a
        // sample's measurement is an index into them.
        view_ = std::make_unique<TableView>(out_, std::move(names), false);
        return *view_;
    }
    std::string Printed() {
        // buffer_ and size_ are only brought up to date by a flush, so without it the latest lines
        // could be missing.
        std::fflush(out_);
        return std::string(buffer_, size_);
    }
    // Every sample is stamped one second after kStart, so it is already present when a screen is
    // drawn at kStart + 1 or later.
    static Sample Good(size_t measurement, double value, bool rate = false) {
        Sample s;
        s.measurement = measurement;
        s.time = kStart + 1;
        s.value = value;
        s.isRate = rate;
        return s;
    }
    static Sample Failed(size_t measurement, const std::string &error) {
        // Built on a good sample of 2.2 so the tests can check that a failed row never shows that
        // value.
        Sample s = Good(measurement, 2.2);
        s.failed = true;
        s.error = error;
        return s;
    }

    std::FILE *out_ = nullptr;
    char *buffer_ = nullptr;
    size_t size_ = 0;
    std::unique_ptr<TableView> view_;
};

// Joins the screen's texts, one per line, for failure messages.
std::string Texts(const std::vector<ScreenLine> &lines) {
    std::string all;
    for (const auto &line : lines)
        all += line.text + "\n";
    return all;
}

// The names share a long prefix and differ only at their end, for example "instance #01" for i =
// 0, so a cut that dropped the end would make rows look alike.
std::vector<std::string> LongNames(size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "instance #%02zu", i + 1);
        names.push_back("CUSTOM/a custom counter with a long descriptive name/" + std::string(tail));
    }
    return names;
}

// 30 names on 10 rows: 2 heading lines, 7 measurement rows and one summary line, so 30 - 7 = 23
// are counted as more. Each line stays at most 59 columns wide on a 60-column screen.
TEST_F(ViewTest, MoreMeasurementsThanRowsShowWhatFitsInTheOrderGiven) {
    TableView &view = View(LongNames(30));
    view.Update({Good(0, 40181095), Good(2, 12.5, true)});
    const auto lines = view.Screen({60, 10}, kStart + 5);
    ASSERT_EQ(lines.size(), 10u) << Texts(lines);
    for (const auto &line : lines)
        EXPECT_LE(watch::DisplayColumns(line.text), 59u) << line.text;
    // Two heading lines, seven rows that keep the ends of their names, and the rest counted.
    EXPECT_NE(lines[1].text.find("MEASUREMENT"), std::string::npos);
    for (size_t row = 0; row < 7; ++row) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "#%02zu", row + 1);
        EXPECT_NE(lines[2 + row].text.find(tail), std::string::npos) << lines[2 + row].text;
        // Each long name is cut, with the ellipsis marking the cut, yet its tail "#NN" stays
        // visible.
        EXPECT_NE(lines[2 + row].text.find("\xE2\x80\xA6"), std::string::npos);
    }
    EXPECT_EQ(lines[9].text, "... and 23 more");
    EXPECT_NE(lines[2].text.find("40,181,095"), std::string::npos) << lines[2].text;
    EXPECT_NE(lines[4].text.find("12.5/s"), std::string::npos) << lines[4].text;
    // Measurement 1 has no sample yet, so its row shows waiting rather than a value.
    EXPECT_NE(lines[3].text.find("waiting"), std::string::npos) << lines[3].text;
}

TEST_F(ViewTest, EveryScreenFitsItsTerminal) {
    // Names with wide characters, combining marks and control characters among long ones.
    std::vector<std::string> names = LongNames(12);
    names.push_back("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D/"
                    "\xE3\x82\xAB\xE3\x82\xA6\xE3\x83\xB3\xE3\x82\xBF/1");
    names.push_back("tab\there\nand\x1B[31m escape e\xCC\x81\xCC\x81");
    names.push_back("database size (bytes)");
    TableView &view = View(names);
    view.SetRunTimes(kStart, kStart + 3600);
    view.Update({Good(0, 123456789012.0), Failed(1, std::string(300, 'x') + "\nsecond line"),
                 Good(12, 3, true), Good(14, 40181095)});
    // The sizes go down to a single column and row. With 15 names the table needs 17 lines, so 16,
    // 17 and 18 rows test both sides of the point where it just fits.
    for (size_t columns : {1, 2, 10, 20, 33, 40, 60, 80, 132, 300}) {
        for (size_t rows : {1, 2, 3, 4, 10, 16, 17, 18, 50}) {
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
            const auto lines = view.Screen({columns, rows}, kStart + 61);
            EXPECT_LE(lines.size(), rows);
            EXPECT_EQ(lines.size(), std::min<size_t>(rows, names.size() + 2));
            for (const auto &line : lines) {
                // One column is left free at the right edge; at a width of 1 there is nothing to
                // spare, so 1 is allowed.
                EXPECT_LE(watch::DisplayColumns(line.text), columns > 1 ? columns - 1 : 1)
                    << line.text;
                // A line equal to its TerminalSafe form carries no tab, line feed or escape from
                // the names or the error.
                EXPECT_EQ(line.text, watch::TerminalSafe(line.text)) << "a control character";
            }
        }
    }
    const auto lines = view.Screen({132, 50}, kStart + 61);
    // The last row is "database size (bytes)", whose value 40181095 is expected in binary units.
    EXPECT_NE(lines.back().text.find("38.3 MiB"), std::string::npos) << lines.back().text;
}

TEST_F(ViewTest, HeadingShowsElapsedAndRemainingTime) {
    TableView &view = View({"one"});
    view.SetRunTimes(kStart, kStart + 30);
    // Elapsed 12.5 s shows as 0:12, and the remaining 30 - 12.5 = 17.5 s shows as 0:17, so both
    // are cut down, not rounded.
    EXPECT_EQ(view.Screen({80, 24}, kStart + 12.5)[0].text,
              "elapsed 0:12  remaining 0:17  1 measurement");
    // Past the planned end, remaining stays at 0:00 rather than going negative.
    EXPECT_EQ(view.Screen({80, 24}, kStart + 45)[0].text,
              "elapsed 0:45  remaining 0:00  1 measurement");
    view.SetRunTimes(kStart, std::nullopt); // until interrupted
    // With no end, only elapsed is shown: 3725 s is 1:02:05.
    EXPECT_EQ(view.Screen({80, 24}, kStart + 3725)[0].text, "elapsed 1:02:05  1 measurement");
}

TEST_F(ViewTest, AFailedSampleShowsItsErrorNeverAValue) {
    TableView &view = View({"good", "broken"});
    view.Update({Good(0, 2.2), Failed(1, "ORA-01403: no data found\nwhen sampling")});
    const auto lines = view.Screen({80, 24}, kStart + 1);
    ASSERT_EQ(lines.size(), 4u);
    // Row 3 is the second measurement, after the two heading lines.
    EXPECT_EQ(lines[3].style, ScreenLine::Style::Error);
    EXPECT_NE(lines[3].text.find("error: ORA-01403: no data found when sampling"),
              std::string::npos) << lines[3].text;
    EXPECT_EQ(lines[3].text.find("2.2"), std::string::npos) << lines[3].text;
    // The good count 2.2 is shown with two decimals, as 2.20.
    EXPECT_NE(lines[2].text.find("2.20"), std::string::npos) << lines[2].text;

    // The same as plain lines: one line per sample.
    const std::string printed = Printed();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
    const std::string failedLine = printed.substr(printed.find('\n') + 1);
    EXPECT_NE(failedLine.find("broken  error: ORA-01403: no data found when sampling"),
              std::string::npos) << failedLine;
    EXPECT_EQ(failedLine.find("2.2"), std::string::npos) << failedLine;
    // A later good sample replaces the error.
    view.Update({Good(1, 7)});
    // The later good sample returns the row to the plain style.
    EXPECT_EQ(view.Screen({80, 24}, kStart + 2)[3].style, ScreenLine::Style::Plain);
}

TEST_F(ViewTest, RedrawnInPlaceWithLinesPrintedAbove) {
    {
        // Not a terminal, so drawn at the size a terminal has by default: 80x24.
        TableView view(out_, LongNames(5), true);
        view.Update({});
        for (int cycle = 0; cycle < 3; ++cycle)
            view.Update({Good(0, cycle), Good(4, cycle)});
        view.PrintAbove(out_, "stopping after the current statement");
        view.Update({Failed(1, "gone")});
        view.Finish();
        std::fputs("after the view\n", out_);
    }
    // As a terminal receives it: every line feed with a carriage return.
    std::string received;
    // The terminal model needs a carriage return before each line feed to go back to column 0.
    for (char c : Printed()) {
        if (c == '\n')
            received += '\r';
        received += c;
    }
    e2e::TerminalScreen screen(80, 24);
    screen.Feed(received);
    EXPECT_EQ(screen.wraps(), 0u);
    EXPECT_EQ(screen.scrolls(), 0u);
    EXPECT_EQ(screen.movesAboveTop(), 0u);
    EXPECT_TRUE(screen.unknown().empty()) << screen.unknown().front();
    // At least three upward cursor moves show that the table was drawn again over itself rather
    // than printed anew.
    EXPECT_GE(screen.cursorUps(), 3u);
    const auto rows = screen.Rows();
    std::string all;
    for (const auto &row : rows)
        all += row + "\n";
    // The line printed above ends up on the top row, with the redrawn table below it and the text
    // written after Finish right after the table.
    EXPECT_EQ(rows[0], "stopping after the current statement") << all;
    EXPECT_EQ(rows[1].rfind("elapsed ", 0), 0u) << all;
    EXPECT_NE(rows[2].find("MEASUREMENT"), std::string::npos) << all;
    EXPECT_NE(rows[3].find("#01"), std::string::npos) << all;
    EXPECT_NE(rows[4].find("#02  error: gone"), std::string::npos) << all;
    EXPECT_NE(rows[7].find("#05"), std::string::npos) << all;
    EXPECT_EQ(rows[8], "after the view") << all;
    EXPECT_EQ(rows[9], "") << all;
}

} // namespace
