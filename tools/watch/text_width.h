// Text as a terminal shows it: UTF-8 decoded, control characters made harmless, widths
// counted in display columns (a wide character takes two, a combining mark none), and
// cut to a width with an ellipsis. Also the UTF-8 repair that the sample files share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace watch {

// The code point that starts at pos, with pos moved past it. A byte that does not begin a
// well-formed sequence (stray continuation, overlong form, surrogate, cut sequence) gives
// kNotUtf8 and moves pos by one byte.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t NextCodePoint(std::string_view text, size_t &pos);

void AppendUtf8(std::string &out, char32_t codePoint);

// The text with every ill-formed byte replaced by U+FFFD; well-formed text is unchanged.
std::string ValidUtf8(std::string_view text);

// Text that cannot move a terminal's cursor or change its state: well-formed UTF-8 in
// which every control character (line breaks and tabs included) is a space.
std::string TerminalSafe(std::string_view text);

// Columns that terminal-safe text takes.
size_t DisplayColumns(std::string_view text);

// Terminal-safe text cut to at most width columns. FitEnd keeps the beginning and ends
// with an ellipsis; FitMiddle keeps the beginning and the longer end around an ellipsis
// (for names whose last parts tell them apart). Text that fits is returned unchanged.
std::string FitEnd(std::string_view text, size_t width);
std::string FitMiddle(std::string_view text, size_t width);

// Terminal-safe text padded with spaces to width columns (text that is wider is cut).
std::string PadRight(std::string_view text, size_t width);
std::string PadLeft(std::string_view text, size_t width);

} // namespace watch
