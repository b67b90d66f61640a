// Text for the hand-written XML documents: markup escaped, and whatever bytes come in, the
// result is valid UTF-8 that XML 1.0 allows.
#include "tools/report/xml_text.h"

#include <gtest/gtest.h>

namespace {

// Each byte that cannot start or finish valid UTF-8 becomes its own U+FFFD, so the cut-short
// sequence gives two and the four-byte sequence past U+10FFFF gives four. Controls other than tab
// and line feed, and U+FFFF, are dropped instead.
TEST(XmlEscape, EscapesMarkupAndRepairsWhatXmlCannotHold) {
    struct Case {
        // Streamed after a failed check to name the case.
        const char *what;
        // std::string rather than a C string, so the controls case can keep its embedded NUL
        // through the explicit length of 11.
        std::string in, out;
    } cases[] = {
        {"markup", "a<&\"'>b", "a&lt;&amp;&quot;&apos;&gt;b"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"tab and line feed kept, other controls dropped", std::string("a\tb\nc\rd\x01\x1F\0e", 11),
         "a\tb\ncde"},
        {"a byte of another encoding", "caf\xE9!", "caf\xEF\xBF\xBD!"},
        {"a sequence cut short at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong form of '<'", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+FFFF is no XML character", "a\xEF\xBF\xBF", "a"},
    };
    // EXPECT rather than ASSERT, so every case is reported even after one fails.
    for (const auto &c : cases)
        EXPECT_EQ(watch::XmlEscape(c.in), c.out) << c.what;
}

} // namespace
