#include "tools/report/xml_text.h"

#include "tools/text/text_width.h"

namespace watch {

namespace {

constexpr const char *kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// XML 1.0 allows tab, line feed, carriage return and the code points from U+0020 on,
// except U+FFFE and U+FFFF. A carriage return is dropped too: a parser would turn it into
// a line feed.
bool AllowedInXml(char32_t code) {
    if (code < 0x20)
        return code == '\t' || code == '\n';
    return code != 0xFFFE && code != 0xFFFF;
}

} // namespace

std::string XmlEscape(const std::string &text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t begin = at;
        const char32_t code = NextCodePoint(text, at);
        if (code == kNotUtf8) {
            escaped += kReplacement;
            continue;
        }
        switch (code) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            if (AllowedInXml(code))
                escaped.append(text, begin, at - begin);
        }
    }
    return escaped;
}

} // namespace watch
