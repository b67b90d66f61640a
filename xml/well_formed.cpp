/*
 * Decides whether a UTF-8 text is a well-formed XML document without building a tree. A first pass
 * decodes every code point and checks it against the allowed ranges. Only then does Checker read
 * the grammar, so its scans of text, attribute values and CDATA need not look at characters again.
 * Checker keeps one position into the text and a stack of open element names. Each method reads at
 * the position, moves it past what it accepted and returns false at the first mismatch. A document
 * type declaration is refused outright, and only the five predefined entities may be referenced.
 */
#include "xml/well_formed.h"

#include "platform/utf8.h"

#include <algorithm>
#include <vector>

namespace {

// Tab, line feed, carriage return and everything from space up, except the surrogate range and
// U+FFFE and U+FFFF.
bool IsChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Digits, hyphen and full stop are left out here; IsNameChar allows them after the first
// character, so "1a" and "-a" are not names.
bool IsNameStartChar(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Only these four bytes count as blanks; other Unicode spaces do not.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every code point valid UTF-8 and an allowed character.
bool AllCharsAllowed(std::string_view text) {
    size_t pos = 0;
    // The loop relies on NextCodePoint moving pos past each code point it reads.
    while (pos < text.size()) {
        if (!IsChar(NextCodePoint(text, pos)))
            return false;
    }
    return true;
}

// A recursive-descent reader of the document grammar over text whose characters are
// already known to be allowed. Elements are tracked on a stack of their names, not by
// recursion, so that deep nesting cannot exhaust the stack.
class Checker {
public:
    explicit Checker(std::string_view text) : text_(text) {}

    bool Document() {
        // An optional UTF-8 byte-order mark is passed over before anything else.
        Skip("\xEF\xBB\xBF");
        // A declaration is read only when "<?xml" is followed by a blank or "?";
        // "<?xml-stylesheet" and the like fall to Misc as processing instructions.
        if (StartsWith("<?xml") && pos_ + 5 < text_.size() &&
            (IsSpace(text_[pos_ + 5]) || text_[pos_ + 5] == '?') && !XmlDeclaration())
            return false;
        // Comments, processing instructions and blanks may come before and after the single root
        // element; anything else left over fails AtEnd.
        if (!Misc() || StartsWith("<!DOCTYPE") || !Element() || !Misc())
            return false;
        return AtEnd();
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    // substr clamps at the end of the text, so a prefix that runs past the end simply does not
    // match.
    bool StartsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    bool Skip(std::string_view s) {
        if (!StartsWith(s))
            return false;
        pos_ += s.size();
        return true;
    }
    // Skips blanks; true when there was at least one.
    bool Spaces() {
        const size_t start = pos_;
        while (!AtEnd() && IsSpace(text_[pos_]))
            ++pos_;
        return pos_ > start;
    }
    // Moves past the first occurrence of end; false when there is none.
    bool SkipPast(std::string_view end) {
        const size_t at = text_.find(end, pos_);
        if (at == std::string_view::npos)
            return false;
        pos_ = at + end.size();
        return true;
    }
    bool Eq() {
        // Blanks are allowed on both sides of the equals sign.
        Spaces();
        if (!Skip("="))
            return false;
        Spaces();
        return true;
    }
    // A quoted value whose content satisfies valid.
    template <typename Valid> bool Quoted(Valid valid) {
        if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
            return false;
        const char quote = text_[pos_++];
        // The value runs to the next quote of the same kind, so the other kind may appear inside
        // it; valid sees the content without the quotes.
        const size_t end = text_.find(quote, pos_);
        if (end == std::string_view::npos || !valid(text_.substr(pos_, end - pos_)))
            return false;
        pos_ = end + 1;
        return true;
    }

    bool Name(std::string_view &name) {
        const size_t start = pos_;
        if (AtEnd() || !IsNameStartChar(NextCodePoint(text_, pos_))) {
            // NextCodePoint has already moved pos_, so a refused first character is undone here.
            pos_ = start;
            return false;
        }
        while (!AtEnd()) {
            // Each further character is decoded on a copy and accepted only by moving pos_ to it,
            // so the first character that is not part of the name stays unread.
            size_t next = pos_;
            if (!IsNameChar(NextCodePoint(text_, next)))
                break;
            pos_ = next;
        }
        // A view into text_, so the names on open_ stay valid as long as the text does.
        name = text_.substr(start, pos_ - start);
        return true;
    }

    // <?xml version="1.N" encoding="NAME" standalone="yes|no"?>, the last two optional.
    bool XmlDeclaration() {
        pos_ += 5;
        // The version must be "1." followed by at least one digit: "1.0" and "1.10" pass, "1." and
        // "2.0" do not.
        if (!Spaces() || !Skip("version") || !Eq() || !Quoted([](std::string_view v) {
                return v.size() > 2 && v.substr(0, 2) == "1." &&
                       std::all_of(v.begin() + 2, v.end(), IsDigit);
            }))
            return false;
        // Each optional part needs blanks before it. spaced records whether blanks followed the
        // last part, so "encoding" right after the version's closing quote is not read and "?>"
        // then fails to match.
        bool spaced = Spaces();
        if (spaced && Skip("encoding")) {
            if (!Eq() || !Quoted([](std::string_view name) {
                    return !name.empty() && IsAsciiLetter(name[0]) &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '_' ||
                                      c == '-';
                           });
                }))
                return false;
            spaced = Spaces();
        }
        if (spaced && Skip("standalone")) {
            if (!Eq() ||
                !Quoted([](std::string_view v) { return v == "yes" || v == "no"; }))
                return false;
            Spaces();
        }
        // Blanks after the last part were already read, so only "?>" may remain.
        return Skip("?>");
    }

    // Comments, processing instructions and blanks.
    bool Misc() {
        for (;;) {
            Spaces();
            if (StartsWith("<!--")) {
                if (!Comment())
                    return false;
            } else if (StartsWith("<?")) {
                if (!ProcessingInstruction())
                    return false;
            } else {
                return true;
            }
        }
    }

    // "--" may only close a comment.
    bool Comment() {
        pos_ += 4;
        // The first "--" after the opening must begin "-->": "<!-- a--b -->" and "<!-- a --->" are
        // refused, while "<!---->" is accepted.
        const size_t dashes = text_.find("--", pos_);
        if (dashes == std::string_view::npos || dashes + 2 >= text_.size() ||
            text_[dashes + 2] != '>')
            return false;
        pos_ = dashes + 3;
        return true;
    }

    // A target other than "xml" in any case (the declaration belongs at the start only).
    bool ProcessingInstruction() {
        pos_ += 2;
        std::string_view target;
        if (!Name(target))
            return false;
        // OR-ing 0x20 folds ASCII upper case, so "XML" and "Xml" are refused as well;
        // "xml-stylesheet" passes because its length is not 3.
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l')
            return false;
        if (Skip("?>"))
            return true;
        // With data, a blank must separate target and data, and the data runs to the first "?>".
        return Spaces() && SkipPast("?>");
    }

    // &name; of the five predefined entities, or a character reference to an allowed
    // character.
    bool Reference() {
        ++pos_;
        if (Skip("#")) {
            // Only a lower-case "x" marks a hexadecimal reference: in "&#X41;" the "X" is no
            // digit, so no digits are read and the reference is refused.
            const bool hex = Skip("x");
            char32_t value = 0;
            size_t digits = 0;
            for (; !AtEnd(); ++pos_, ++digits) {
                const char c = text_[pos_];
                int digit;
                if (IsDigit(c))
                    digit = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    digit = (c | 0x20) - 'a' + 10;
                else
                    break;
                // Capping at 0x110000, a value IsChar refuses, keeps long digit strings from
                // wrapping to an allowed character: "&#65;" gives 65, "&#0;" gives 0 and is
                // refused, "&#x1100000041;" stays at 0x110000.
                value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit),
                                           0x110000);
            }
            return digits > 0 && Skip(";") && IsChar(value);
        }
        std::string_view name;
        if (!Name(name) || !Skip(";"))
            return false;
        // Entity names are compared byte by byte, so "&LT;" is refused.
        return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
    }

    // A start tag or an empty-element tag; an open element's name goes on the stack.
    bool StartTag() {
        ++pos_;
        std::string_view name;
        if (!Name(name))
            return false;
        std::vector<std::string_view> attributes;
        for (;;) {
            // Blanks are read before the end of the tag is sought, so "<a >" and "<a />" pass,
            // while each attribute needs blanks before it: in "<a b='1'c='2'>" the second
            // attribute is refused.
            const bool spaced = Spaces();
            const bool empty = Skip("/>");
            if (empty || Skip(">")) {
                // An empty-element tag opens nothing, so a root written as "<a/>" leaves the stack
                // empty and Element returns at once.
                if (!empty)
                    open_.push_back(name);
                // Duplicates are found by sorting the names and comparing neighbours; the
                // comparison is by bytes, so "a" and "A" are different attributes.
                std::sort(attributes.begin(), attributes.end());
                return std::adjacent_find(attributes.begin(), attributes.end()) ==
                       attributes.end();
            }
            std::string_view attribute;
            if (!spaced || !Name(attribute) || !Eq() || !AttributeValue())
                return false;
            attributes.push_back(attribute);
        }
    }

    bool AttributeValue() {
        if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\''))
            return false;
        const char quote = text_[pos_++];
        // Unlike Quoted, the content is scanned byte by byte so that "<" is refused and every "&"
        // must begin a valid reference.
        while (!AtEnd() && text_[pos_] != quote) {
            if (text_[pos_] == '<')
                return false;
            if (text_[pos_] == '&') {
                if (!Reference())
                    return false;
            } else {
                ++pos_;
            }
        }
        // Fails when the text ends before the closing quote.
        return Skip(std::string_view(&quote, 1));
    }

    bool EndTag() {
        pos_ += 2;
        std::string_view name;
        // Element calls this only while the stack holds a name, so back() always has an element to
        // read.
        if (!Name(name) || name != open_.back())
            return false;
        Spaces();
        open_.pop_back();
        return Skip(">");
    }

    // Text up to the next markup: references checked, "]]>" refused.
    bool CharData() {
        while (!AtEnd() && text_[pos_] != '<') {
            if (text_[pos_] == '&') {
                if (!Reference())
                    return false;
            } else if (StartsWith("]]>")) {
                return false;
            } else {
                ++pos_;
            }
        }
        return true;
    }

    // The root element and everything in it.
    bool Element() {
        if (!StartsWith("<") || !StartTag())
            return false;
        // Text and then one piece of markup are read in turn until the root's end tag empties the
        // stack; reaching the end of the text first is refused.
        while (!open_.empty()) {
            if (!CharData() || AtEnd())
                return false;
            bool read;
            if (StartsWith("</"))
                read = EndTag();
            else if (StartsWith("<!--"))
                read = Comment();
            else if (Skip("<![CDATA["))
                read = SkipPast("]]>");
            else if (StartsWith("<?"))
                read = ProcessingInstruction();
            else if (StartsWith("<!"))
                read = false;
            else
                read = StartTag();
            if (!read)
                return false;
        }
        return true;
    }

    // A view: the checked text must outlive the Checker.
    std::string_view text_;
    size_t pos_ = 0;
    // The names of the open elements, innermost last.
    std::vector<std::string_view> open_;
};

} // namespace

bool IsWellFormedXml(std::string_view text) {
    // The character pass must run first, since the grammar pass never checks the characters of
    // text, attribute values or CDATA.
    return AllCharsAllowed(text) && Checker(text).Document();
}
