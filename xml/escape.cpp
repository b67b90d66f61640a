/*
 * Builds the escaped copy in one pass, reserving the input's length, the shortest possible result.
 */
#include "xml/escape.h"

std::string EscapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (const char *entity = EntityOf(c))
            escaped += entity;
        else
            escaped += c;
    }
    return escaped;
}
