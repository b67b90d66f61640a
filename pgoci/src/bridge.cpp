/*
 * Rewrites a statement in one forward pass: Bridge reads it token by token, copies quoted text,
 * comments and dollar-quoted bodies byte for byte, rewrites '#' inside unquoted identifiers and
 * unqualified nvl calls, and for every output byte records the input offset it came from. It also
 * records each reference to a view the client can answer, with its place in the output.
 * withAnsweredViews later splices view queries in at those recorded places while keeping origin
 * aligned, and originalOffset maps a server's character position back through origin.
 */
#include "bridge.h"

#include <cctype>

namespace pgoci {

namespace {

// Bytes of 0x80 and above count as letters, so a UTF-8 name stays one token.
bool isIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class Bridge {
public:
    explicit Bridge(std::string_view in) : in_(in) {}

    BridgedStatement run() {
        // Each branch advances pos_ by at least one byte, so the loop ends.
        while (pos_ < in_.size()) {
            unsigned char c = in_[pos_];
            if (c == '\'') {
                copyQuoted('\'', false);
            } else if (c == '"') {
                quotedIdentifier();
            } else if (c == '-' && peek(1) == '-') {
                // The newline itself is left for the next round, where it is copied as a plain
                // character.
                size_t end = in_.find('\n', pos_);
                copyTo(end == std::string_view::npos ? in_.size() : end);
            } else if (c == '/' && peek(1) == '*') {
                copyBlockComment();
            } else if (c == '$' && dollarTagLength() > 0) {
                copyDollarQuoted();
            } else if (isIdentStart(c)) {
                identifier();
            } else if (std::isdigit(c)) {
                // A digit-led run takes its letters and dots too, so in "1e5" the "e5" is not read
                // as an identifier or an E'...' string.
                size_t end = pos_;
                while (end < in_.size() && (std::isalnum(static_cast<unsigned char>(in_[end])) ||
                                            in_[end] == '.'))
                    ++end;
                copyTo(end);
            } else {
                copyTo(pos_ + 1);
            }
        }
        // The extra entry for the end makes origin one longer than text.
        out_.origin.push_back(static_cast<uint32_t>(in_.size()));
        return std::move(out_);
    }

private:
    // A reference to a view the client can answer: a name not qualified and not a
    // qualifier itself. Its length in the bridged text is its own: no view's name has a
    // '#' for the bridge to rewrite.
    void noteView(std::string_view name, size_t start, size_t end, size_t outputAt) {
        // A name after "." (schema.v) or before one (v.column) is not a view reference.
        if (start > 0 && in_[start - 1] == '.') return;
        if (end < in_.size() && in_[end] == '.') return;
        ViewSet view = answeredViewBit(name);
        if (!view) return;
        out_.views |= view;
        // Lengths are taken from the input; a view name has no '#', so the output holds the same
        // number of bytes.
        out_.viewUses.push_back({outputAt, end - start, view, aliasFollows(in_, end)});
    }

    void quotedIdentifier() {
        size_t start = pos_;
        size_t outputAt = out_.text.size();
        copyQuoted('"', false);
        std::string_view name = in_.substr(start + 1, pos_ - start - 1);
        // With a closing quote the slice ends on it, e.g. "v$x" gives v$x" before the quote is
        // dropped; an unterminated one has none.
        if (!name.empty() && name.back() == '"') name.remove_suffix(1);
        bool lowerCase = true;
        for (char c : name)
            if (std::isupper(static_cast<unsigned char>(c))) lowerCase = false;
        // Quoting keeps case on the server, so a quoted name with capitals names a different
        // object than the lower-case view.
        if (lowerCase) noteView(name, start, pos_, outputAt);
    }

    char peek(size_t ahead) const {
        return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0';
    }

    // Every emitted byte maps to the same input offset.
    void emit(std::string_view text, size_t origin) {
        for (char c : text) {
            out_.text += c;
            out_.origin.push_back(static_cast<uint32_t>(origin));
        }
    }

    void copyTo(size_t end) {
        for (; pos_ < end; ++pos_) {
            out_.text += in_[pos_];
            out_.origin.push_back(static_cast<uint32_t>(pos_));
        }
    }

    // A quoted token; the quote doubled stands for itself, and with backslashes a
    // backslash escapes the next character (E'...' strings).
    void copyQuoted(char quote, bool backslashes) {
        size_t end = pos_ + 1;
        while (end < in_.size()) {
            if (backslashes && in_[end] == '\\') {
                // May step past the end; the std::min below bounds it.
                end += 2;
                continue;
            }
            if (in_[end] == quote) {
                if (end + 1 < in_.size() && in_[end + 1] == quote) {
                    end += 2;
                    continue;
                }
                ++end;
                break;
            }
            ++end;
        }
        // An unterminated quote takes the rest of the statement.
        copyTo(std::min(end, in_.size()));
    }

    void copyBlockComment() {
        size_t end = pos_ + 2;
        int depth = 1;
        while (end < in_.size() && depth > 0) {
            if (in_[end] == '/' && end + 1 < in_.size() && in_[end + 1] == '*') {
                ++depth;
                end += 2;
            } else if (in_[end] == '*' && end + 1 < in_.size() && in_[end + 1] == '/') {
                --depth;
                end += 2;
            } else {
                ++end;
            }
        }
        copyTo(std::min(end, in_.size()));
    }

    // Length of a dollar-quote tag ("$$" or "$tag$") at pos_, 0 if there is none.
    size_t dollarTagLength() const {
        // A '$' inside a word, as in "a$b$", starts no tag.
        if (pos_ > 0 && isIdentChar(static_cast<unsigned char>(in_[pos_ - 1]))) return 0;
        size_t end = pos_ + 1;
        // "$1" is a parameter, not a tag.
        if (end < in_.size() && std::isdigit(static_cast<unsigned char>(in_[end]))) return 0;
        while (end < in_.size() && in_[end] != '$' &&
               (std::isalnum(static_cast<unsigned char>(in_[end])) || in_[end] == '_'))
            ++end;
        // For "$fn$" the scan stops on the second '$' three bytes on, giving 4.
        if (end < in_.size() && in_[end] == '$') return end - pos_ + 1;
        return 0;
    }

    void copyDollarQuoted() {
        size_t tagLength = dollarTagLength();
        std::string_view tag = in_.substr(pos_, tagLength);
        // Without a closing tag the rest of the statement is copied.
        size_t close = in_.find(tag, pos_ + tagLength);
        copyTo(close == std::string_view::npos ? in_.size() : close + tagLength);
    }

    void identifier() {
        size_t start = pos_;
        size_t end = pos_;
        while (end < in_.size() && isIdentChar(static_cast<unsigned char>(in_[end]))) ++end;
        std::string_view word = in_.substr(start, end - start);
        // E'...' is a string with backslash escapes.
        if (end == start + 1 && (word[0] == 'E' || word[0] == 'e') && end < in_.size() &&
            in_[end] == '\'') {
            copyTo(end);
            copyQuoted('\'', true);
            return;
        }
        bool qualified = start > 0 && in_[start - 1] == '.';
        // Noted before any rewrite, at the output position the word is about to take.
        noteView(word, start, end, out_.text.size());
        // Only an unqualified nvl followed by "(" (spaces allowed) is rewritten, so a column named
        // nvl stays.
        if (!qualified && equalsNoCase(word, "nvl") && nextNonSpace(end) == '(') {
            // All eight bytes of COALESCE map back to the start of nvl.
            emit("COALESCE", start);
            pos_ = end;
            return;
        }
        for (size_t i = start; i < end; ++i) {
            // "SERIAL#" becomes nine bytes; the three of "_no" all map to the offset of '#'.
            if (in_[i] == '#')
                emit("_no", i);
            else
                emit(in_.substr(i, 1), i);
        }
        pos_ = end;
    }

    char nextNonSpace(size_t from) const {
        while (from < in_.size() && std::isspace(static_cast<unsigned char>(in_[from]))) ++from;
        return from < in_.size() ? in_[from] : '\0';
    }

    std::string_view in_;
    size_t pos_ = 0;
    BridgedStatement out_;
};

} // namespace

BridgedStatement bridgeStatement(std::string_view statement) {
    return Bridge(statement).run();
}

BridgedStatement withAnsweredViews(const BridgedStatement &statement, ViewSet views,
                                   const ViewDerivation &derivation) {
    // No selected view is referenced: the statement is returned unchanged.
    if (!(views & statement.views)) return statement;
    BridgedStatement out;
    out.views = statement.views;
    size_t copied = 0;
    // Copies text and origin from the last copied byte up to end, keeping the two in step.
    auto copy = [&](size_t end) {
        out.text.append(statement.text, copied, end - copied);
        out.origin.insert(out.origin.end(), statement.origin.begin() + copied,
                          statement.origin.begin() + end);
        copied = end;
    };
    // Uses were recorded in forward order, so copied only grows.
    for (const BridgedStatement::ViewUse &use : statement.viewUses) {
        if (!(use.view & views)) continue;
        copy(use.at);
        std::string query = answeredViewQuery(use.view, derivation);
        // Without an alias the name as written becomes one, quotes included, so the rest of the
        // statement can still refer to it.
        if (!use.aliased) query += " AS " + statement.text.substr(use.at, use.length);
        out.text += query;
        // Every byte of the query maps to the first byte of the name it replaces.
        out.origin.insert(out.origin.end(), query.size(), statement.origin[use.at]);
        copied = use.at + use.length;
    }
    copy(statement.text.size());
    // copy stops before origin's end entry, so it is added here.
    out.origin.push_back(statement.origin.back());
    return out;
}

uint32_t BridgedStatement::originalOffset(int serverPosition) const {
    // Positions are 1-based; zero or less maps to the start.
    if (serverPosition <= 0) return 0;
    // The server counts characters; text is UTF-8, so count lead bytes.
    int characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte not of the form 10xxxxxx starts a character: for "é1" (C3 A9 31) position 2 is
        // byte 2.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (++characters == serverPosition) return origin[i];
        }
    }
    // A position past the last character maps to the end of the original statement.
    return origin.back();
}

} // namespace pgoci
