#include "oracle/connect_string_secrets.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kMask = "********";
constexpr std::string_view kSecretKeywords[] = {"password", "sslpassword"};
constexpr std::string_view kUriSchemes[] = {"postgresql://", "postgres://"};

using Span = std::pair<size_t, size_t>; // [first, last) of a secret

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

size_t FindNoCase(std::string_view text, std::string_view word, size_t from) {
    for (size_t at = from; at + word.size() <= text.size(); ++at)
        if (EqualNoCase(text.substr(at, word.size()), word)) return at;
    return std::string_view::npos;
}

bool IsSecretName(std::string_view name) {
    return std::any_of(std::begin(kSecretKeywords), std::end(kSecretKeywords),
                       [name](std::string_view k) { return EqualNoCase(name, k); });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where a keyword's value that starts at `at` ends: a quoted value at its closing quote
// (backslash escapes the next character), any other at the next blank.
size_t KeywordValueEnd(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '\'') {
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\') ++i;
            else if (text[i] == '\'') return i + 1;
        }
        return text.size();
    }
    size_t i = at;
    while (i < text.size() && !IsBlank(text[i])) i += text[i] == '\\' ? 2 : 1;
    return std::min(i, text.size());
}

// "keyword = value" where keyword starts a word (at the start, after a blank or a quote).
void AddKeywordSecrets(std::string_view text, std::vector<Span> &spans) {
    for (std::string_view keyword : kSecretKeywords) {
        for (size_t at = 0; (at = FindNoCase(text, keyword, at)) != std::string_view::npos;
             at += keyword.size()) {
            if (at > 0 && !IsBlank(text[at - 1]) && text[at - 1] != '\'') continue;
            size_t p = at + keyword.size();
            while (p < text.size() && IsBlank(text[p])) ++p;
            if (p >= text.size() || text[p] != '=') continue;
            ++p;
            while (p < text.size() && IsBlank(text[p])) ++p;
            spans.emplace_back(p, KeywordValueEnd(text, p));
        }
    }
}

// The user part's password and the password parameters of a URI starting at `start`
// (just after its scheme).
void AddUriSecrets(std::string_view text, size_t start, std::vector<Span> &spans) {
    // The user part ends at the last "@" before the path.
    size_t path = std::min(text.find('/', start), text.size());
    size_t at = text.rfind('@', path - 1);
    if (at != std::string_view::npos && at >= start) {
        size_t colon = text.find(':', start);
        if (colon < at) spans.emplace_back(colon + 1, at);
    }
    // Parameters: after "?", separated by "&", up to a blank, a quote or the end.
    size_t query = text.find('?', start);
    if (query == std::string_view::npos) return;
    size_t end = query + 1;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '\'') ++end;
    for (size_t p = query + 1; p < end;) {
        size_t next = std::min(text.find('&', p), end);
        size_t eq = text.find('=', p);
        if (eq < next && IsSecretName(PercentDecoded(text.substr(p, eq - p))))
            spans.emplace_back(eq + 1, next);
        p = next + 1;
    }
}

} // namespace

std::string MaskConnectStringSecrets(std::string_view connectString) {
    std::vector<Span> spans;
    AddKeywordSecrets(connectString, spans);
    for (std::string_view scheme : kUriSchemes)
        for (size_t at = 0; (at = FindNoCase(connectString, scheme, at)) != std::string_view::npos;
             at += scheme.size())
            AddUriSecrets(connectString, at + scheme.size(), spans);

    // Merge overlapping spans, then replace them from the back.
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    for (const Span &s : spans) {
        if (s.first >= s.second) continue;
        if (!merged.empty() && s.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    std::string out(connectString);
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
        out.replace(it->first, it->second - it->first, kMask);
    return out;
}
