// A terminal screen model for tests of output that is redrawn in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A terminal screen that follows the output of a program as a terminal would, and counts
// what would spoil a view redrawn in place: a line wrapped at the right margin, the screen
// scrolled, the cursor sent above the first row, and bytes it does not understand.
class TerminalScreen {
public:
    TerminalScreen(size_t columns, size_t rows);
    void Feed(std::string_view bytes);
    // The counters start again from here (the screen stays).
    void ResetCounts();

    size_t wraps() const { return wraps_; }
    size_t scrolls() const { return scrolls_; }
    size_t movesAboveTop() const { return movesAboveTop_; }
    size_t cursorUps() const { return cursorUps_; }
    const std::vector<std::string> &unknown() const { return unknown_; }
    // The text of each row, without trailing blanks.
    std::vector<std::string> Rows() const;

private:
    void Put(std::string glyph);
    void LineFeed();
    void Control(char final, const std::string &parameters);

    size_t columns_, rows_;
    size_t row_ = 0, column_ = 0;
    std::vector<std::vector<std::string>> cells_;
    size_t wraps_ = 0, scrolls_ = 0, movesAboveTop_ = 0, cursorUps_ = 0;
    std::vector<std::string> unknown_;
};

} // namespace e2e
