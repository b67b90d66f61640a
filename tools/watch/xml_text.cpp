#include "tools/watch/xml_text.h"

namespace watch {

namespace {

constexpr const char *kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none there, with
// its code point in `code`.
size_t Utf8Sequence(const std::string &text, size_t at, char32_t &code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length;
    char32_t least;
    if (lead < 0x80)
        length = 1, code = lead, least = 0;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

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
        char32_t code = 0;
        const size_t length = Utf8Sequence(text, at, code);
        if (length == 0) {
            escaped += kReplacement;
            ++at;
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
                escaped.append(text, at, length);
        }
        at += length;
    }
    return escaped;
}

} // namespace watch
