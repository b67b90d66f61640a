// The live view for a person: one row per measurement, in the order given, with its latest
// value (or rate per second), the clock time of that sample, or the error of a failed
// sample in place of a value. On a terminal one screen is redrawn in place: it fits the
// terminal's width and height (read again at every redraw), names are shortened in the
// middle, and a heading shows the elapsed and remaining time. Otherwise every sample is
// printed as one line.
#pragma once

#include "tools/run/sample_log.h"
#include "tools/sinks/sink.h"
#include "tools/text/units.h"
#include "tools/text/value_format.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace watch {

struct ScreenSize {
    size_t columns = 80, rows = 24;
    bool operator==(const ScreenSize &other) const {
        return columns == other.columns && rows == other.rows;
    }
};

// One line of a screen of the view, without its colours.
struct ScreenLine {
    enum class Style { Plain, Heading, Error };
    std::string text;
    Style style = Style::Plain;
};

// The size of the terminal on fd; nullopt when fd is not a terminal or reports no size.
std::optional<ScreenSize> TerminalSize(int fd);

class TableView : public Sink {
public:
    // redraw: a screen redrawn in place on a terminal; else one line per sample.
    TableView(std::FILE *out, std::vector<std::string> names, bool redraw);
    ~TableView() override;
    TableView(const TableView &) = delete;
    TableView &operator=(const TableView &) = delete;

    // When the run began and, for a run of a set duration, when it ends (seconds since
    // the epoch): the heading's elapsed and remaining time. Without it the elapsed time
    // counts from the view's creation.
    void SetRunTimes(double start, std::optional<double> end);

    // Takes the new samples into the rows and shows them. On a terminal it also redraws
    // when the clock has moved on by a second or the terminal has a new size, so call it
    // a few times a second.
    void Update(const std::vector<Sample> &fresh);

    // Prints a line of text for the person watching (a warning, "stopping ...") to stream
    // (standard output or error, the same terminal) without spoiling the view: on a
    // terminal the line takes the screen's place and the screen is drawn again below it.
    void PrintAbove(std::FILE *stream, const std::string &line);

    // Ends the live view: the last screen stays, with the cursor below it and shown again.
    // Called by the destructor if not before.
    void Finish();

    // As a sink of the run: each pass updates the view, its end finishes it.
    void Take(const std::vector<Sample> &samples) override { Update(samples); }
    std::string End(const RunEnd &) override {
        Finish();
        return {};
    }

    // The lines of one screen at this size and time: never more lines than rows, and no
    // line wider than one column less than the width (so that no terminal wraps it).
    std::vector<ScreenLine> Screen(ScreenSize size, double now) const;
    // The line of one sample when the view is not redrawn, without its line break.
    std::string PlainLine(const Sample &sample) const;

private:
    std::string SampleText(const Sample &sample) const;
    void Draw(ScreenSize size, double now);

    std::FILE *out_;
    std::vector<std::string> names_;
    std::vector<Unit> units_;
    std::vector<std::optional<Sample>> latest_;
    size_t longestName_ = 0;
    bool redraw_;
    double start_;
    std::optional<double> end_;
    // The screen on the terminal: its lines, size and the whole second of its heading.
    size_t linesDrawn_ = 0;
    ScreenSize drawnSize_;
    long long drawnSecond_ = -1;
    bool drawing_ = false;
};

} // namespace watch
