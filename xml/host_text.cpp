#include "xml/host_text.h"

#include "platform/utf8.h"

#include <cstring>

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The value of the encoding pseudo-attribute of a declaration that opens text (after a
// UTF-8 byte-order mark); empty when there is none. Only finds the name: whether the
// declaration is well-formed is judged with the rest of the document.
std::string_view DeclaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.substr(0, 6) != "<?xml " && text.substr(0, 6) != "<?xml\t" &&
        text.substr(0, 6) != "<?xml\r" && text.substr(0, 6) != "<?xml\n")
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return {};
    const size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return {};
    return declaration.substr(at + 1, end - at - 1);
}

} // namespace

size_t HostTextLength(const char *text) { return text != nullptr ? std::strlen(text) : 0; }

bool HostTextToUtf8(std::string_view text, std::string &utf8) {
    const std::string_view encoding = DeclaredEncoding(text);
    if (encoding.empty() || SameIgnoringCase(encoding, "UTF-8")) {
        utf8.assign(text);
        return true;
    }
    if (!SameIgnoringCase(encoding, "ISO-8859-1") && !SameIgnoringCase(encoding, "latin1"))
        return false;
    utf8.clear();
    utf8.reserve(text.size() * 2);
    for (const char byte : text)
        AppendUtf8(utf8, static_cast<unsigned char>(byte));
    return true;
}
