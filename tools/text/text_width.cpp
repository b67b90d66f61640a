#include "tools/text/text_width.h"

#include <algorithm>
#include <vector>

namespace watch {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kEllipsis = "\u2026";

struct Range {
    char32_t first, last;
};

// Combining marks and zero-width characters: they take no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF},
};

// East Asian wide and full-width characters, and the emoji blocks: two columns.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N> bool InRanges(const Range (&ranges)[N], char32_t c) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const Range &r) { return c >= r.first && c <= r.last; });
}

size_t Columns(char32_t c) {
    if (InRanges(kZeroWidth, c))
        return 0;
    return InRanges(kWide, c) ? 2 : 1;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The code points of terminal-safe text with the columns of each.
struct Glyph {
    size_t begin, end; // byte range in the text
    size_t columns;
};

std::vector<Glyph> Glyphs(std::string_view text) {
    std::vector<Glyph> glyphs;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t begin = pos;
        const char32_t c = NextCodePoint(text, pos);
        glyphs.push_back({begin, pos, c == kNotUtf8 ? 1 : Columns(c)});
    }
    return glyphs;
}

} // namespace

namespace {

// The text with every byte that is not UTF-8 replaced by U+FFFD and, when asked, every
// control character by a space.
std::string Repaired(std::string_view text, bool controlsToSpaces) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t begin = pos;
        const char32_t c = NextCodePoint(text, pos);
        if (c == kNotUtf8)
            AppendUtf8(out, kReplacement);
        else if (controlsToSpaces && IsControl(c))
            out += ' ';
        else
            out.append(text.substr(begin, pos - begin));
    }
    return out;
}

} // namespace

std::string ValidUtf8(std::string_view text) { return Repaired(text, false); }

std::string TerminalSafe(std::string_view text) { return Repaired(text, true); }

size_t DisplayColumns(std::string_view text) {
    size_t columns = 0;
    for (const Glyph &glyph : Glyphs(text))
        columns += glyph.columns;
    return columns;
}

std::string FitEnd(std::string_view text, size_t width) {
    const std::string safe = TerminalSafe(text);
    if (DisplayColumns(safe) <= width)
        return safe;
    if (width == 0)
        return "";
    size_t columns = 0, end = 0;
    for (const Glyph &glyph : Glyphs(safe)) {
        if (columns + glyph.columns > width - 1)
            break;
        columns += glyph.columns;
        end = glyph.end;
    }
    return safe.substr(0, end) + std::string(kEllipsis);
}

std::string FitMiddle(std::string_view text, size_t width) {
    const std::string safe = TerminalSafe(text);
    if (DisplayColumns(safe) <= width)
        return safe;
    if (width == 0)
        return "";
    // A third of the room for the beginning, the rest for the end.
    const size_t room = width - 1, headRoom = room / 3;
    const std::vector<Glyph> glyphs = Glyphs(safe);
    size_t head = 0, headColumns = 0;
    for (const Glyph &glyph : glyphs) {
        if (headColumns + glyph.columns > headRoom)
            break;
        headColumns += glyph.columns;
        head = glyph.end;
    }
    size_t first = glyphs.size(), tailColumns = 0;
    while (first > 0 && tailColumns + glyphs[first - 1].columns <= room - headColumns) {
        tailColumns += glyphs[first - 1].columns;
        --first;
    }
    // A combining mark whose base character was cut away is dropped with it.
    while (first < glyphs.size() && glyphs[first].columns == 0)
        ++first;
    const size_t tail = first < glyphs.size() ? glyphs[first].begin : safe.size();
    return safe.substr(0, head) + std::string(kEllipsis) + safe.substr(tail);
}

size_t FittingWidth(size_t columns) { return columns > 1 ? columns - 1 : 1; }

std::string PadRight(std::string_view text, size_t width) {
    std::string fitted = FitEnd(text, width);
    fitted.append(width - DisplayColumns(fitted), ' ');
    return fitted;
}

std::string PadLeft(std::string_view text, size_t width) {
    std::string fitted = FitEnd(text, width);
    return std::string(width - DisplayColumns(fitted), ' ') + fitted;
}

} // namespace watch
