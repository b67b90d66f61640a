// The V$ views as the client answers them, derived from the embedded views script.
#include "client_views.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pgoci {

// The installing script's text, embedded when the library is built (views_script.cpp).
extern const char kViewsScript[];

namespace {

constexpr std::string_view kSchemaPrefix = "dbgauge.";

bool isIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The statements of the script, split at semicolons outside quotes, comments and
// dollar-quoted bodies, each without the comments and blanks before it.
std::vector<std::string_view> splitStatements(std::string_view script) {
    std::vector<std::string_view> statements;
    size_t start = 0;
    size_t pos = 0;
    auto skipTo = [&](std::string_view closing, size_t from) {
        size_t end = script.find(closing, from);
        pos = end == std::string_view::npos ? script.size() : end + closing.size();
    };
    while (pos < script.size()) {
        const char c = script[pos];
        if (c == '\'' || c == '"') {
            skipTo(std::string_view(&script[pos], 1), pos + 1);
        } else if (script.compare(pos, 2, "--") == 0) {
            skipTo("\n", pos);
        } else if (script.compare(pos, 2, "/*") == 0) {
            skipTo("*/", pos + 2);
        } else if (c == '$' &&
                   (pos == 0 || !isIdentChar(static_cast<unsigned char>(script[pos - 1])))) {
            size_t close = script.find('$', pos + 1);
            if (close == std::string_view::npos) break;
            skipTo(script.substr(pos, close - pos + 1), close + 1);
        } else if (c == ';') {
            statements.push_back(script.substr(start, pos - start));
            start = ++pos;
        } else {
            ++pos;
        }
    }
    for (auto &statement : statements) {
        for (;;) {
            size_t first = statement.find_first_not_of(" \t\r\n");
            if (first == std::string_view::npos) {
                statement = {};
                break;
            }
            statement.remove_prefix(first);
            if (statement.compare(0, 2, "--") != 0) break;
            size_t end = statement.find('\n');
            statement.remove_prefix(end == std::string_view::npos ? statement.size() : end);
        }
    }
    return statements;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The object name at the start of text ("v$sysstat" in quotes, or a plain name); its
// length in text goes to length.
std::string objectName(std::string_view text, size_t &length) {
    if (!text.empty() && text[0] == '"') {
        size_t close = text.find('"', 1);
        if (close == std::string_view::npos) close = text.size();
        length = std::min(close + 1, text.size());
        return std::string(text.substr(1, close - 1));
    }
    length = 0;
    while (length < text.size() && isIdentChar(static_cast<unsigned char>(text[length])))
        ++length;
    return lowered(text.substr(0, length));
}

// A view or the names table, as the query that stands for a reference to it.
struct Definition {
    std::string name;  // as the script names it, unquoted
    std::string query; // "(SELECT ...)", every reference into the schema expanded
};

// A value function, replaced by the expression it returns on the server's version.
struct Function {
    struct Variant {
        int sinceVersion;        // the lowest server_version_num it serves
        std::string replacement; // "((SELECT ...))::type", already derived
    };
    std::string name;
    std::string type;              // what it returns: "bigint[]", "bigint"
    std::vector<Variant> variants; // newest first, as the script writes them

    const std::string *replacementFor(int serverVersion) const {
        for (const Variant &variant : variants)
            if (variant.sinceVersion <= serverVersion) return &variant.replacement;
        return nullptr;
    }
};

// The test with which a function's body chooses the statement of a server version.
constexpr std::string_view kVersionTest =
    "IF pg_catalog.current_setting('server_version_num')::integer >= ";
constexpr std::string_view kSchemaComment = "COMMENT ON SCHEMA dbgauge IS '";

// The expression that stands for a source that does not parse on the server: it parses,
// and fails when a statement reads it (a stable function's result is not folded when the
// statement is planned) with the server's text, so that only the statistics of that source
// fail, each with the reason.
std::string failingSource(const Function &function, const std::string &serverText) {
    static constexpr std::string_view kQuote = "$dbgauge_source$";
    std::string text = "dbgauge source " + function.name + "() cannot be read: " + serverText;
    for (size_t at; (at = text.find(kQuote)) != std::string::npos;) text.erase(at, 1);
    return "(SELECT CAST(pg_catalog.concat(" + std::string(kQuote) + text + std::string(kQuote) +
           ") AS " + function.type + "))";
}

} // namespace

class ViewDerivation {
public:
    ViewDerivation(int serverVersion, BrokenSources broken)
        : serverVersion_(serverVersion), broken_(std::move(broken)) {
        for (std::string_view statement : splitStatements(kViewsScript)) read(statement);
        for (auto view : kAnsweredViews) {
            int index = find(std::string(view));
            if (index < 0) problem("the script defines no view " + std::string(view));
            answered_.push_back(index);
        }
    }

    const std::string &query(ViewSet bit) const {
        static const std::string none;
        for (size_t i = 0; i < answered_.size(); ++i)
            if (bit == ViewSet{1} << i && answered_[i] >= 0)
                return definitions_[static_cast<size_t>(answered_[i])].query;
        return none;
    }

    const std::string &problems() const { return problems_; }
    const std::string &layout() const { return layout_; }

    std::vector<SourceCheck> sourceChecks() const {
        std::vector<SourceCheck> checks;
        for (const Function &function : functions_)
            if (const std::string *replacement = function.replacementFor(serverVersion_))
                checks.push_back({function.name, "SELECT " + *replacement});
        return checks;
    }

private:
    void problem(const std::string &text) {
        if (!problems_.empty()) problems_ += "; ";
        problems_ += text;
    }

    int find(const std::string &name) const {
        for (size_t i = 0; i < definitions_.size(); ++i)
            if (definitions_[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // text with every reference into the schema replaced: a value function call by the
    // expression it returns, a view or table by its query under its own name (unless the
    // script gives it an alias).
    std::string derive(std::string_view text) {
        std::string out;
        size_t pos = 0;
        for (;;) {
            size_t at = text.find(kSchemaPrefix, pos);
            if (at == std::string_view::npos) break;
            out.append(text.substr(pos, at - pos));
            size_t length = 0;
            std::string name = objectName(text.substr(at + kSchemaPrefix.size()), length);
            size_t end = at + kSchemaPrefix.size() + length;
            bool replaced = false;
            if (text.compare(end, 2, "()") == 0) {
                for (const Function &function : functions_) {
                    if (function.name != name) continue;
                    if (auto brokenSource = broken_.find(name); brokenSource != broken_.end()) {
                        out += failingSource(function, brokenSource->second);
                        end += 2;
                        replaced = true;
                        continue;
                    }
                    const std::string *replacement = function.replacementFor(serverVersion_);
                    if (replacement == nullptr) {
                        problem("function " + name + " has no statement for server version " +
                                std::to_string(serverVersion_));
                        continue;
                    }
                    out += *replacement;
                    end += 2;
                    replaced = true;
                }
            } else if (int index = find(name); index >= 0) {
                out += definitions_[static_cast<size_t>(index)].query;
                if (!aliasFollows(text, end)) out += " AS \"" + name + "\"";
                replaced = true;
            }
            if (!replaced) {
                problem("the script reads dbgauge." + name + ", which is not derived");
                out.append(text.substr(at, end - at));
            }
            pos = end;
        }
        out.append(text.substr(pos));
        return out;
    }

    void read(std::string_view statement) {
        static constexpr std::string_view kView = "CREATE OR REPLACE VIEW dbgauge.";
        static constexpr std::string_view kRows = "INSERT INTO dbgauge.";
        static constexpr std::string_view kFunction = "CREATE OR REPLACE FUNCTION dbgauge.";
        size_t length = 0;
        if (startsWith(statement, kView)) {
            std::string name = objectName(statement.substr(kView.size()), length);
            size_t as = statement.find(" AS", kView.size() + length);
            if (as == std::string_view::npos) return problem("view " + name + " has no AS");
            definitions_.push_back({name, "(" + derive(statement.substr(as + 3)) + "\n)"});
        } else if (startsWith(statement, kRows)) {
            std::string name = objectName(statement.substr(kRows.size()), length);
            size_t open = statement.find('(', kRows.size() + length);
            size_t close = statement.find(')', open);
            size_t values = statement.find("VALUES", close);
            if (open == std::string_view::npos || close == std::string_view::npos ||
                values == std::string_view::npos)
                return problem("the rows of " + name + " are not a VALUES list");
            definitions_.push_back(
                {name, "(SELECT * FROM (" + derive(statement.substr(values)) + ") AS rows_of " +
                           std::string(statement.substr(open, close - open + 1)) + ")"});
        } else if (startsWith(statement, kFunction)) {
            std::string name = objectName(statement.substr(kFunction.size()), length);
            std::string_view rest = statement.substr(kFunction.size() + length);
            // Only functions without arguments that return an expression (one per
            // server version) are read.
            static constexpr std::string_view kReturns = "() RETURNS ";
            if (!startsWith(rest, kReturns)) return;
            size_t typeEnd = rest.find_first_of(" \n", kReturns.size());
            if (typeEnd == std::string_view::npos) return;
            std::string_view type = rest.substr(kReturns.size(), typeEnd - kReturns.size());
            Function function{name, std::string(type), {}};
            if (!readVariants(rest, type, function)) return;
            functions_.push_back(std::move(function));
        } else if (startsWith(statement, kSchemaComment)) {
            std::string_view rest = statement.substr(kSchemaComment.size());
            layout_ = std::string(rest.substr(0, rest.find('\'')));
        }
    }

    // The RETURN (...) statements of a function's body, each with the version test that
    // leads it ("IF ... >= 170000 THEN"), or none for the oldest releases' statement.
    bool readVariants(std::string_view body, std::string_view type, Function &function) {
        static constexpr std::string_view kReturn = "RETURN (";
        size_t pos = 0;
        for (;;) {
            size_t expression = body.find(kReturn, pos);
            if (expression == std::string_view::npos) break;
            int since = 0;
            size_t test = body.find(kVersionTest, pos);
            if (test != std::string_view::npos && test < expression) {
                since = std::atoi(std::string(body.substr(test + kVersionTest.size(), 9)).c_str());
                if (since <= 0 || since % 10000 != 0) {
                    problem("function " + function.name + " tests a version that is no major");
                    return false;
                }
            }
            size_t end = body.find(';', expression);
            if (end == std::string_view::npos) {
                problem("function " + function.name + " has no end");
                return false;
            }
            std::string_view returned = body.substr(expression + kReturn.size() - 1,
                                                    end - expression - kReturn.size() + 1);
            function.variants.push_back(
                {since, "(" + derive(returned) + ")::" + std::string(type)});
            pos = end;
            if (since == 0) break;
        }
        return !function.variants.empty();
    }

    std::vector<Definition> definitions_;
    std::vector<Function> functions_;
    std::vector<int> answered_; // definition index of each answered view, -1 if none
    std::string problems_;
    std::string layout_;
    const int serverVersion_;
    const BrokenSources broken_;
};

const ViewDerivation &viewDerivation(int serverVersion, const BrokenSources &broken) {
    // Made once per major version (the script's statements change at major versions only)
    // and set of broken sources; they live as long as the process.
    static std::mutex mutex;
    static std::map<std::pair<int, BrokenSources>, std::unique_ptr<const ViewDerivation>> made;
    const int major = serverVersion / 10000;
    std::lock_guard<std::mutex> lock(mutex);
    auto &slot = made[{major, broken}];
    if (!slot) slot = std::make_unique<const ViewDerivation>(major * 10000, broken);
    return *slot;
}

ViewSet answeredViewBit(std::string_view identifier) {
    if (identifier.size() > 16) return 0;
    std::string name = lowered(identifier);
    for (size_t i = 0; i < kAnsweredViews.size(); ++i)
        if (kAnsweredViews[i] == name) return ViewSet{1} << i;
    return 0;
}

std::string answeredViewList() {
    std::string list;
    for (auto view : kAnsweredViews) {
        if (!list.empty()) list += ',';
        list += view;
    }
    return list;
}

const std::string &answeredViewQuery(ViewSet bit, const ViewDerivation &derivation) {
    return derivation.query(bit);
}

std::vector<SourceCheck> sourceChecks(const ViewDerivation &derivation) {
    return derivation.sourceChecks();
}

const std::string &installedViewsLayout() {
    return viewDerivation(kNewestKnownVersion).layout();
}

bool aliasFollows(std::string_view text, size_t pos) {
    for (;;) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        if (text.compare(pos, 2, "--") == 0) {
            size_t end = text.find('\n', pos);
            pos = end == std::string_view::npos ? text.size() : end;
        } else if (text.compare(pos, 2, "/*") == 0) {
            size_t end = text.find("*/", pos + 2);
            pos = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    if (pos >= text.size()) return false;
    if (text[pos] == '"') return true;
    size_t end = pos;
    while (end < text.size() && isIdentChar(static_cast<unsigned char>(text[end]))) ++end;
    if (end == pos || std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    // The keywords that may follow a table reference without an alias.
    static constexpr std::string_view kFollowing[] = {
        "where",  "join",   "inner",     "left",   "right",     "full",   "cross",
        "natural", "on",    "using",     "group",  "order",     "having", "limit",
        "offset", "fetch",  "union",     "intersect", "except", "window", "for",
        "returning", "set", "tablesample", "when", "then",      "else",   "end",
        "and",    "or",     "into",      "values", "select",    "from",   "with",
        "is",     "not",    "in",        "like",   "between",   "default"};
    const std::string word = lowered(text.substr(pos, end - pos));
    for (std::string_view keyword : kFollowing)
        if (word == keyword) return false;
    return true;
}

std::string answeredViewsProblem(const ViewDerivation &derivation) {
    return derivation.problems();
}

} // namespace pgoci
