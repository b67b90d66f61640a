// Escaping of the texts that the collection documents write into attribute values and
// element content.
#pragma once

#include <string>
#include <string_view>

// The entity that stands for c in written text, or null when c is written as it is.
// Exactly five characters are replaced: "&" by "&amp;", "<" by "&lt;", ">" by "&gt;",
// "'" by "&apos;" and "\"" by "&quot;". Every other byte (line feeds, tabs, bytes of
// multi-byte characters) is written unchanged.
inline const char *EntityOf(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    default:
        return nullptr;
    }
}

// A copy of text with each of the five characters replaced by its entity. The result is
// the same as replacing every "&" first, then every "<", ">", "'" and "\"" in turn: the
// ampersands of the entities are never escaped again, while an entity that the text
// already holds is ("&lt;" becomes "&amp;lt;").
std::string EscapeXml(std::string_view text);
