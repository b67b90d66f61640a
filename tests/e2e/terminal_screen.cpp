// The terminal screen model: follows the bytes a program wrote to its terminal (cursor
// moves, erases, carriage returns) and shows the screen they leave.
#include "tests/e2e/terminal_screen.h"

#include <cctype>
#include <cstdlib>

namespace e2e {

// Each cell holds a string rather than a char, so a multi-byte UTF-8 glyph fills one cell. Every
// cell starts as a single space, and the cursor starts at the top-left.
TerminalScreen::TerminalScreen(size_t columns, size_t rows)
    : columns_(columns), rows_(rows), cells_(rows, std::vector<std::string>(columns, " ")) {}

void TerminalScreen::ResetCounts() {
    // Only the counters and the unknown list are cleared. Cells and cursor stay, so a test can
    // feed a first frame, reset, and then judge only the redraw.
    wraps_ = scrolls_ = movesAboveTop_ = cursorUps_ = 0;
    unknown_.clear();
}

void TerminalScreen::LineFeed() {
    if (row_ + 1 < rows_) {
        ++row_;
        return;
    }
    // On the last row the top row is dropped and a blank row is appended. The cursor stays on the
    // last row.
    ++scrolls_;
    cells_.erase(cells_.begin());
    cells_.emplace_back(columns_, " ");
}

void TerminalScreen::Put(std::string glyph) {
    // Wrapping is deferred. Filling the last column leaves column_ equal to columns_, and the wrap
    // happens only when a further glyph arrives. With 80 columns, the 80th glyph counts no wrap;
    // the 81st does.
    if (column_ >= columns_) {
        ++wraps_;
        column_ = 0;
        LineFeed();
    }
    cells_[row_][column_++] = std::move(glyph);
}

void TerminalScreen::Control(char final, const std::string &parameters) {
    // An absent parameter means 1. strtoul reads only the leading digits, so "2;3" gives 2 and
    // "?25" gives 0.
    const size_t n = parameters.empty() ? 1 : std::strtoul(parameters.c_str(), nullptr, 10);
    auto clear = [&](size_t row, size_t from) {
        for (size_t c = from; c < columns_; ++c)
            cells_[row][c] = " ";
    };
    switch (final) {
    case 'A':
        ++cursorUps_;
        // A move past the top stops at row 0 and is counted. From row 1, ESC[3A gives row 0 and
        // one move above the top.
        if (n > row_)
            ++movesAboveTop_;
        row_ = n > row_ ? 0 : row_ - n;
        return;
    case 'H':
        // Only the bare form (home) is followed. With parameters it falls through to unknown_, as
        // K and J do.
        if (parameters.empty()) {
            row_ = column_ = 0;
            return;
        }
        break;
    case 'K':
        if (parameters.empty()) {
            clear(row_, column_);
            return;
        }
        break;
    case 'J':
        // Erases from the cursor to the end of its row, then every row below.
        if (parameters.empty()) {
            clear(row_, column_);
            for (size_t r = row_ + 1; r < rows_; ++r)
                clear(r, 0);
            return;
        }
        break;
    case 'm':
        return;
    case 'l':
    case 'h':
        if (parameters == "?25")
            return;
        break;
    default:
        break;
    }
    // Every sequence that did not return above is recorded in its escape form.
    unknown_.push_back("ESC[" + parameters + final);
}

void TerminalScreen::Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\x1b') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t end = i + 2;
                // Parameter bytes are digits, ';' and '?'. The first other byte is the final one.
                while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) ||
                                              bytes[end] == ';' || bytes[end] == '?'))
                    ++end;
                if (end < bytes.size()) {
                    Control(bytes[end], std::string(bytes.substr(i + 2, end - i - 2)));
                    i = end;
                    continue;
                }
            }
            // A sequence with no final byte within these bytes is reported here. The bytes after
            // the escape are then taken as ordinary text.
            unknown_.push_back("a lone escape");
        } else if (c == '\r') {
            column_ = 0;
        } else if (c == '\n') {
            // A line feed changes only the row; the column is kept.
            LineFeed();
        } else if (c < 0x20 || c == 0x7F) {
            unknown_.push_back("control character " + std::to_string(c));
        } else if ((c & 0xC0) == 0x80 && column_ > 0) {
            // A UTF-8 continuation byte joins the glyph in the previous cell. At column 0 it goes
            // to Put as a glyph of its own.
            cells_[row_][column_ - 1] += static_cast<char>(c); // a continuation byte
        } else {
            Put(std::string(1, static_cast<char>(c)));
        }
    }
}

std::vector<std::string> TerminalScreen::Rows() const {
    std::vector<std::string> rows;
    for (const auto &cells : cells_) {
        std::string text;
        for (const auto &cell : cells)
            text += cell;
        // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

} // namespace e2e
