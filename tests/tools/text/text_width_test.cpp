// Text as a terminal shows it: repaired, made harmless, measured and cut in columns.
#include "tools/text/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(TextWidth, IllFormedBytesAreReplacedAndControlsBecomeSpaces) {
    struct Case {
        std::string text, valid, terminal;
    };
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\tb\nc\r", "a\tb\nc\r", "a b c "},
        {"\x1B[2J\x1B]0;title\x07", "\x1B[2J\x1B]0;title\x07", " [2J ]0;title "},
        {"\xC2\x9B" "31m", "\xC2\x9B" "31m", " 31m"}, // a C1 control sequence introducer
        {"a\xFF" "b", "a" + kReplacement + "b", "a" + kReplacement + "b"},
        {"\xC0\xAF", kReplacement + kReplacement, kReplacement + kReplacement}, // overlong
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement,
         kReplacement + kReplacement + kReplacement}, // a surrogate
        {"x\xE2\x82", "x" + kReplacement + kReplacement, "x" + kReplacement + kReplacement},
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement,
         kReplacement + kReplacement + kReplacement + kReplacement}, // beyond U+10FFFF
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(watch::ValidUtf8(c.text), c.valid);
        EXPECT_EQ(watch::TerminalSafe(c.text), c.terminal);
    }
}

TEST(TextWidth, ColumnsNotBytes) {
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3\xA9", 4},
        {"e\xCC\x81", 1},                          // e and a combining acute accent
        {"\xE6\x97\xA5\xE6\x9C\xAC", 4},           // two wide characters
        {"\xE2\x80\xA6", 1},                       // the ellipsis
        {"\xF0\x9F\x98\x80", 2},                   // an emoji
    };
    for (const auto &[text, columns] : cases)
        EXPECT_EQ(watch::DisplayColumns(text), columns) << text;
}

TEST(TextWidth, CutToAWidthWithAnEllipsis) {
    const std::string name = "V$SYSSTAT/user commits/1/dbgauge";
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // three wide characters
    struct Case {
        std::string text;
        size_t width;
        std::string end, middle;
    };
    const Case cases[] = {
        {name, 40, name, name},
        {name, 32, name, name},
        {name, 20, "V$SYSSTAT/user comm\xE2\x80\xA6", "V$SYSS\xE2\x80\xA6its/1/dbgauge"},
        {name, 4, "V$S\xE2\x80\xA6", "V\xE2\x80\xA6ge"},
        {name, 1, "\xE2\x80\xA6", "\xE2\x80\xA6"},
        {name, 0, "", ""},
        // A wide character is never cut in half: the cut text may be a column short.
        {wide, 5, "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\xA6", "\xE2\x80\xA6\xE6\x9C\xAC\xE8\xAA\x9E"},
        {wide, 4, "\xE6\x97\xA5\xE2\x80\xA6", "\xE2\x80\xA6\xE8\xAA\x9E"},
        // Control characters are made harmless before the text is measured.
        {"line\nbreak", 20, "line break", "line break"},
        // A combining mark whose base was cut away goes with it.
        {"abcdefge\xCC\x81xyz", 5, "abcd\xE2\x80\xA6", "a\xE2\x80\xA6xyz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
        EXPECT_EQ(watch::FitEnd(c.text, c.width), c.end);
        EXPECT_EQ(watch::FitMiddle(c.text, c.width), c.middle);
        EXPECT_LE(watch::DisplayColumns(watch::FitMiddle(c.text, c.width)), c.width);
    }
}

TEST(TextWidth, PaddedToAWidth) {
    EXPECT_EQ(watch::PadRight("ab", 4), "ab  ");
    EXPECT_EQ(watch::PadLeft("ab", 4), "  ab");
    EXPECT_EQ(watch::PadLeft("\xE6\x97\xA5", 3), " \xE6\x97\xA5");
    EXPECT_EQ(watch::PadRight("abcdef", 4), "abc\xE2\x80\xA6");
}

} // namespace
