// Text for XML documents written by hand (the chart and the report): character data and
// attribute values that any XML parser reads back as the same text.
#pragma once

#include <string>

namespace watch {

// Escapes the five markup characters and makes the text valid XML 1.0 UTF-8: control
// characters other than tab and line feed are dropped, and bytes that are no valid UTF-8
// (a server's message in another encoding) become U+FFFD.
std::string XmlEscape(const std::string &text);

} // namespace watch
