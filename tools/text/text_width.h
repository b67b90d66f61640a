// Text as a terminal shows it: UTF-8 decoded, control characters made harmless, widths
// counted in display columns (a wide character takes two, a combining mark none), and
// cut to a width with an ellipsis. Also the UTF-8 repair that the sample files share.
#pragma once

#include "platform/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace watch {

// The decoder of platform/utf8.h, by the names this namespace has always used.
using ::AppendUtf8;
using ::kNotUtf8;
using ::NextCodePoint;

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

// The widest line a terminal of this many columns shows on one line: one column less, as
// a line that fills the last column makes some terminals wrap it.
size_t FittingWidth(size_t columns);

// Terminal-safe text padded with spaces to width columns (text that is wider is cut).
std::string PadRight(std::string_view text, size_t width);
std::string PadLeft(std::string_view text, size_t width);

} // namespace watch
