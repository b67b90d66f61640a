/*
 * Draws the live view of a run's samples. Update stores each measurement's latest sample and
 * either prints it as one plain line or redraws the whole screen in place. Screen lays out a
 * frame's lines from the stored samples and the terminal size, and Draw turns them into one write
 * that first moves the cursor back over the previous frame. Draw records the line count, size and
 * whole second it drew; Update uses these to skip needless redraws, and PrintAbove and Finish use
 * them to find the screen's top. Finish shows the cursor again and switches to plain lines, so
 * later samples no longer redraw.
 */
#include "tools/sinks/table_view.h"

#include "tools/text/text_width.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace watch {

namespace {

constexpr size_t kClockWidth = 8;      // "HH:MM:SS"
constexpr size_t kPlainValueWidth = 16; // the value column of plain lines
constexpr size_t kMinNameWidth = 10;   // below this the time column gives way
constexpr const char *kGap = "  ";

// Wall-clock seconds since the epoch, the same scale as the start and end given to SetRunTimes.
double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The code that opens a style. Plain gets an empty string, which Draw tests to decide whether a
// reset must follow the text.
const char *StyleStart(ScreenLine::Style style) {
    switch (style) {
    case ScreenLine::Style::Heading:
        return "\x1b[1m";
    case ScreenLine::Style::Error:
        return "\x1b[31m";
    case ScreenLine::Style::Plain:
        break;
    }
    return "";
}

} // namespace

// A failed ioctl, or a reported width or height of zero, counts as no size. Callers then fall back
// to ScreenSize's default of 80 by 24.
std::optional<ScreenSize> TerminalSize(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return std::nullopt;
    return ScreenSize{size.ws_col, size.ws_row};
}

TableView::TableView(std::FILE *out, std::vector<std::string> names, bool redraw)
    : out_(out), names_(std::move(names)), latest_(names_.size()), redraw_(redraw),
      start_(Now()) {
    // units_ runs parallel to names_ and is indexed by sample.measurement. longestName_ counts the
    // display columns of the terminal-safe name, so a wide character counts twice.
    for (const std::string &name : names_) {
        units_.push_back(UnitOfMeasurement(name));
        longestName_ = std::max(longestName_, DisplayColumns(TerminalSafe(name)));
    }
}

TableView::~TableView() { Finish(); }

void TableView::SetRunTimes(double start, std::optional<double> end) {
    start_ = start;
    end_ = end;
}

// units_.at throws for an index beyond the names; Update drops such samples before any text is
// made.
std::string TableView::SampleText(const Sample &sample) const {
    return ValueText(sample.value, sample.isRate, units_.at(sample.measurement));
}

std::string TableView::PlainLine(const Sample &sample) const {
    std::string line = ClockText(sample.time) + kGap +
                       PadRight(names_.at(sample.measurement), longestName_) + kGap;
    // A failed sample shows its error in place of the padded value column.
    if (sample.failed)
        return line + "error: " + TerminalSafe(sample.error);
    return line + PadLeft(SampleText(sample), kPlainValueWidth);
}

std::vector<ScreenLine> TableView::Screen(ScreenSize size, double now) const {
    const size_t width = FittingWidth(size.columns);

    std::string heading = "elapsed " + DurationText(now - start_);
    if (end_)
        heading += std::string(kGap) + "remaining " + DurationText(*end_ - now);
    heading += std::string(kGap) + std::to_string(names_.size()) +
               (names_.size() == 1 ? " measurement" : " measurements");

    // The value column as wide as its widest text; the names get what is left.
    std::vector<std::string> values(names_.size());
    // Starting at the heading's width keeps VALUE from being cut. A measurement with no sample yet
    // shows waiting; a failed one adds nothing, as its row shows the error instead.
    size_t valueWidth = 5; // "VALUE"
    for (size_t i = 0; i < names_.size(); ++i) {
        const auto &latest = latest_[i];
        values[i] = !latest ? "waiting" : latest->failed ? "" : SampleText(*latest);
        valueWidth = std::max(valueWidth, DisplayColumns(values[i]));
    }
    // Capped at half the width so that names keep room. For example, width 79 with values up to 12
    // columns gives withClock 12+4+8=24; since 79 >= 34 the clock is shown and names get up to 55
    // columns.
    valueWidth = std::min(valueWidth, width / 2);
    const size_t withClock = valueWidth + 2 * std::string_view(kGap).size() + kClockWidth;
    const bool clock = width >= withClock + kMinNameWidth;
    const size_t fixed = clock ? withClock : valueWidth + std::string_view(kGap).size();
    // At least one column even when the fixed columns exceed the width; the FitEnd below then cuts
    // the whole line.
    const size_t nameWidth = std::max<size_t>(1, std::min(longestName_, width > fixed ? width - fixed : 0));

    std::vector<ScreenLine> lines;
    lines.push_back({heading, ScreenLine::Style::Heading});
    lines.push_back({PadRight("MEASUREMENT", nameWidth) + kGap + PadLeft("VALUE", valueWidth) +
                         (clock ? std::string(kGap) + "TIME" : ""),
                     ScreenLine::Style::Heading});

    // Two rows go to the headings. When the rest cannot hold every measurement, one more is given
    // up for the "more" line; for example, 24 rows and 30 measurements give room 22, shown 21 and
    // "... and 9 more".
    const size_t room = size.rows > 2 ? size.rows - 2 : 0;
    const size_t shown = names_.size() <= room ? names_.size() : (room > 0 ? room - 1 : 0);
    for (size_t i = 0; i < shown; ++i) {
        const auto &latest = latest_[i];
        std::string line = PadRight(FitMiddle(names_[i], nameWidth), nameWidth) + kGap;
        if (latest && latest->failed) {
            line += "error: " + TerminalSafe(latest->error);
            lines.push_back({line, ScreenLine::Style::Error});
            continue;
        }
        line += PadLeft(values[i], valueWidth);
        if (clock && latest)
            line += kGap + ClockText(latest->time);
        lines.push_back({line, ScreenLine::Style::Plain});
    }
    if (shown < names_.size())
        lines.push_back({"... and " + std::to_string(names_.size() - shown) + " more",
                         ScreenLine::Style::Plain});

    // With very few rows the headings alone can exceed them.
    if (lines.size() > size.rows)
        lines.resize(size.rows);
    for (ScreenLine &line : lines)
        line.text = FitEnd(line.text, width);
    return lines;
}

void TableView::Update(const std::vector<Sample> &fresh) {
    for (const Sample &sample : fresh) {
        // Samples whose measurement index lies beyond the names given are ignored.
        if (sample.measurement >= latest_.size())
            continue;
        latest_[sample.measurement] = sample;
        if (!redraw_)
            std::fprintf(out_, "%s\n", PlainLine(sample).c_str());
    }
    if (redraw_) {
        const double now = Now();
        const ScreenSize size = TerminalSize(fileno(out_)).value_or(ScreenSize{});
        const auto second = static_cast<long long>(std::floor(now - start_));
        // A redraw happens only for new samples, the first frame, a resize or a new whole second
        // of elapsed time, so frequent calls without changes write nothing.
        if (!fresh.empty() || !drawing_ || !(size == drawnSize_) || second != drawnSecond_)
            Draw(size, now);
    }
    std::fflush(out_);
}

void TableView::Draw(ScreenSize size, double now) {
    std::string frame;
    if (!drawing_) {
        frame = "\x1b[?25l\r"; // the cursor hidden while the screen changes under it
    } else if (!(size == drawnSize_)) {
        // The old lines may have been rewrapped by the terminal: start on a clean screen.
        frame = "\x1b[H\x1b[J";
    } else {
        // Back to the first line of the screen drawn last.
        frame = "\r";
        // Moving up linesDrawn_ - 1 lines from the last line reaches the first; for a single line
        // the carriage return is enough.
        if (linesDrawn_ > 1)
            frame += "\x1b[" + std::to_string(linesDrawn_ - 1) + "A";
    }
    const std::vector<ScreenLine> lines = Screen(size, now);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            frame += '\n';
        const char *style = StyleStart(lines[i].style);
        // A styled line is followed by a reset, and every line erases the rest of its row so that
        // a longer earlier text leaves nothing behind.
        frame += style + lines[i].text + (*style != '\0' ? "\x1b[0m" : "") + "\x1b[K";
    }
    frame += "\x1b[J"; // whatever a longer screen before left below
    std::fwrite(frame.data(), 1, frame.size(), out_);
    // Kept so that the next Draw, PrintAbove and Update know where the screen starts and whether
    // it is stale.
    linesDrawn_ = lines.size();
    drawnSize_ = size;
    drawnSecond_ = static_cast<long long>(std::floor(now - start_));
    drawing_ = true;
}

void TableView::PrintAbove(std::FILE *stream, const std::string &line) {
    // The drawn screen is cleared from its top line so the printed line takes its place. out_ is
    // flushed first because stream may be another stream on the same terminal.
    if (redraw_ && drawing_) {
        std::string back = "\r";
        if (linesDrawn_ > 1)
            back += "\x1b[" + std::to_string(linesDrawn_ - 1) + "A";
        back += "\x1b[J";
        std::fwrite(back.data(), 1, back.size(), out_);
        std::fflush(out_);
    }
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    if (redraw_ && drawing_) {
        drawing_ = false; // a fresh screen from where the line ended
        Draw(TerminalSize(fileno(out_)).value_or(ScreenSize{}), Now());
        std::fflush(out_);
    }
}

void TableView::Finish() {
    // There is nothing to restore when samples were printed as plain lines or no screen was drawn
    // yet.
    if (!redraw_ || !drawing_)
        return;
    // One last draw puts the final values and elapsed time on screen before the cursor is shown
    // again below it.
    Draw(TerminalSize(fileno(out_)).value_or(ScreenSize{}), Now());
    std::fputs("\x1b[?25h\n", out_);
    std::fflush(out_);
    drawing_ = false;
    redraw_ = false; // later samples, if any, as plain lines
}

} // namespace watch
