/*
 * Turns result codes into texts: the codes this module produces itself are found in a table, and
 * any other code is named by range.
 */
#include "xml/xml_result.h"

#include <cstdio>

namespace {

struct KnownCode {
    XmlResult code;
    const char *text;
};

// Only the failures that this document implementation can run into.
constexpr KnownCode kKnownCodes[] = {
    {kXmlOutOfMemory, "There is not enough memory to hold the XML document."},
    {kXmlQueryFailed, "The XPath query could not be evaluated."},
};

constexpr uint32_t kDispatchBase = 0x80040200U;
constexpr uint32_t kDispatchLast = 0x8004FFFFU;

} // namespace

std::string ErrorText(XmlResult code) {
    for (const KnownCode &known : kKnownCodes) {
        if (known.code == code)
            return known.text;
    }
    const uint32_t bits = static_cast<uint32_t>(code);
    char text[32];
    // The lower bound is exclusive: 0x80040205 gives "IDispatch error #5", while 0x80040200 and
    // kXmlUnexpected (not in the table) fall to "Unknown error 0x80040200" and "Unknown error
    // 0x8000FFFF".
    if (bits > kDispatchBase && bits <= kDispatchLast)
        std::snprintf(text, sizeof text, "IDispatch error #%d",
                      static_cast<int>(bits - kDispatchBase));
    else
        std::snprintf(text, sizeof text, "Unknown error 0x%0lX", static_cast<unsigned long>(bits));
    return text;
}
