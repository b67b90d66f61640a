/*
 * Converts between UTF-8 bytes and code points, one at a time. NextCodePoint reads the sequence at
 * pos and advances pos past it. On any malformed byte it returns kNotUtf8 and advances pos by one,
 * so a caller looping until pos reaches text.size() resumes at the next byte. AppendUtf8 writes
 * the shortest encoding of a code point.
 */
#include "platform/utf8.h"

char32_t NextCodePoint(std::string_view text, size_t &pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // pos must be below text.size(), because the lead byte is read unchecked.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t c = 0, minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kNotUtf8;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kNotUtf8;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kNotUtf8;
        }
        // For E2 82 AC, c goes 2, then 0x82, then 0x20AC.
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // minimum rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kNotUtf8;
    }
    pos += length;
    return c;
}

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
