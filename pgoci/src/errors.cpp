#include "errors.h"

#include <algorithm>
#include <cstdio>

namespace pgoci {

namespace {

struct SqlStateMapping {
    std::string_view sqlState; // a full code, or a two-character class
    int error;
};

// Full codes first; a class entry catches the rest of its class.
constexpr SqlStateMapping kSqlStateMap[] = {
    {"28P01", kBadLogon},          {"28000", kBadLogon},
    {"3D000", kUnknownService},    {"42P01", kTableMissing},
    {"42501", kNoPrivilege},       {"42601", kInvalidSql},
    {"42703", kInvalidIdentifier}, {"42883", kInvalidIdentifier},
    {"42P02", kInvalidIdentifier}, {"42804", kInconsistentTypes},
    {"42846", kInconsistentTypes}, {"42P07", kNameInUse},
    {"42710", kNameInUse},         {"22012", kDivideByZero},
    {"22003", kNumericOverflow},   {"22P02", kInvalidNumber},
    {"22001", kValueTooLarge},     {"23505", kUniqueViolated},
    {"23502", kCannotInsertNull},  {"23503", kParentKeyMissing},
    {"40P01", kDeadlock},          {"55P03", kResourceBusy},
    {"57014", kCancelled},         {"57P01", kEndOfChannel},
    {"57P02", kEndOfChannel},      {"57P03", kStartupOrShutdown},
    {"53300", kNoHandler},         {"0A000", kUnimplemented},
    {"08", kEndOfChannel},         {"42", kInvalidSql},
    {"28", kBadLogon},
};

struct Meaning {
    int error;
    std::string_view text;
};

constexpr Meaning kMeanings[] = {
    {kUniqueViolated, "unique constraint violated"},
    {kResourceBusy, "resource busy and acquire with NOWAIT specified"},
    {kDeadlock, "deadlock detected while waiting for resource"},
    {kInvalidSql, "invalid SQL statement"},
    {kInvalidIdentifier, "invalid identifier"},
    {kInconsistentTypes, "inconsistent datatypes"},
    {kTableMissing, "table or view does not exist"},
    {kNameInUse, "name is already used by an existing object"},
    {kInvalidCursor, "invalid cursor"},
    {kNotAQuery, "fetch out of sequence"},
    {kNullPassword, "null password given; logon denied"},
    {kBeyondSelectList, "variable not in select list"},
    {kMissingParameter, "missing mandatory parameter"},
    {kNotLoggedOn, "not logged on"},
    {kCancelled, "user requested cancel of current operation"},
    {kBadLogon, "invalid username/password; logon denied"},
    {kNoPrivilege, "insufficient privileges"},
    {kStartupOrShutdown, "initialization or shutdown in progress"},
    {kNoCreateSession, "user lacks CREATE SESSION privilege; logon denied"},
    {kCannotInsertNull, "cannot insert NULL"},
    {kNoRow, "no data found"},
    {kNullFetched, "fetched column value is NULL"},
    {kTruncated, "fetched column value was truncated"},
    {kTooManyRows, "exact fetch returns more than requested number of rows"},
    {kNumericOverflow, "numeric overflow"},
    {kIntegerOverflow, "converting column overflows integer datatype"},
    {kDivideByZero, "divisor is equal to zero"},
    {kInvalidNumber, "invalid number"},
    {kParentKeyMissing, "integrity constraint violated - parent key not found"},
    {kUnimplemented, "unimplemented feature"},
    {kEndOfChannel, "end-of-file on communication channel"},
    {kNotConnected, "not connected to the database"},
    {kValueTooLarge, "value too large for column"},
    {kUnresolvedIdentifier, "could not resolve the connect identifier specified"},
    {kConnectTimeout, "connect timeout occurred"},
    {kUnknownService, "the server does not know of the database requested"},
    {kNoHandler, "no available handler for the connection"},
    {kNoListener, "no listener"},
    {kProtocolError, "protocol adapter error"},
    {kServerError, "server error"},
};

struct ConnectFailure {
    std::string_view fragment;
    int error;
};

// libpq's connection messages (untranslated), most specific first.
constexpr ConnectFailure kConnectFailures[] = {
    {"no password supplied", kNullPassword},
    {"password authentication failed", kBadLogon},
    {"authentication failed", kBadLogon},
    {"does not exist", kBadLogon}, // a role; the database case is matched first below
    {"no pg_hba.conf entry", kNoCreateSession},
    {"pg_hba.conf rejects", kNoCreateSession},
    {"permission denied for database", kNoCreateSession},
    {"too many connections", kNoHandler},
    {"the database system is", kStartupOrShutdown},
    {"could not translate host name", kUnresolvedIdentifier},
    {"invalid connection option", kUnresolvedIdentifier},
    {"missing \"=\"", kUnresolvedIdentifier},
    {"invalid URI", kUnresolvedIdentifier},
    {"invalid integer value", kUnresolvedIdentifier},
    {"unterminated quoted string", kUnresolvedIdentifier},
    {"invalid port number", kUnresolvedIdentifier},
    {"timeout expired", kConnectTimeout},
    {"Connection refused", kNoListener},
    {"No such file or directory", kNoListener},
    {"server closed the connection unexpectedly", kEndOfChannel},
};

} // namespace

int errorForSqlState(std::string_view sqlState) {
    for (const auto &m : kSqlStateMap)
        if (m.sqlState.size() == 5 && m.sqlState == sqlState) return m.error;
    for (const auto &m : kSqlStateMap)
        if (m.sqlState.size() == 2 && sqlState.substr(0, 2) == m.sqlState) return m.error;
    return kServerError;
}

int errorForConnectFailure(std::string_view message) {
    if (message.find("database \"") != std::string_view::npos &&
        message.find("does not exist") != std::string_view::npos)
        return kUnknownService;
    for (const auto &f : kConnectFailures)
        if (message.find(f.fragment) != std::string_view::npos) return f.error;
    return kProtocolError;
}

std::string_view errorMeaning(int error) {
    for (const auto &m : kMeanings)
        if (m.error == error) return m.text;
    return {};
}

std::string errorText(int error, std::string_view serverMessage) {
    char head[32];
    std::snprintf(head, sizeof head, "ORA-%05d: ", error);
    std::string text = head;
    std::string_view meaning = errorMeaning(error);
    if (meaning.empty())
        text += "message " + std::to_string(error) + " not found";
    else
        text += meaning;
    if (!serverMessage.empty()) {
        text += ": ";
        text += serverMessage;
    }
    return text;
}

std::string oneLine(std::string_view message) {
    std::string out;
    bool pendingBreak = false;
    for (char c : message) {
        if (c == '\n' || c == '\r') {
            pendingBreak = !out.empty();
            continue;
        }
        if (pendingBreak) {
            out += "; ";
            pendingBreak = false;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}

std::string withSqlState(std::string_view sqlState, std::string_view message) {
    if (sqlState.empty()) return std::string(message);
    std::string text(sqlState);
    text += ": ";
    text += message;
    return text;
}

namespace {

bool isSqlStateChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The verbose report lines that name places in the server's source or its catalogue;
// they help a developer of the server, not the person whose logon failed.
bool isVerboseOnlyLine(std::string_view line) {
    for (std::string_view tag : {"LOCATION:  ", "SCHEMA NAME:  ", "TABLE NAME:  ",
                                 "COLUMN NAME:  ", "DATATYPE NAME:  ", "CONSTRAINT NAME:  "})
        if (line.substr(0, tag.size()) == tag) return true;
    return false;
}

} // namespace

ConnectReport splitVerboseConnectMessage(std::string_view message) {
    ConnectReport report;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(start, end - start);
        start = end + 1;
        if (isVerboseOnlyLine(line)) continue;
        // "SEVERITY:  XXXXX: text": the code follows the severity's two spaces.
        size_t mark = line.find(":  ");
        if (report.sqlState.empty() && mark != std::string_view::npos &&
            mark + 3 + 7 <= line.size() && line.substr(mark + 8, 2) == ": " &&
            std::all_of(line.begin() + mark + 3, line.begin() + mark + 8, isSqlStateChar)) {
            report.sqlState = line.substr(mark + 3, 5);
            report.message.append(line.substr(0, mark + 3));
            line = line.substr(mark + 10);
        }
        report.message.append(line);
        report.message += '\n';
    }
    return report;
}

namespace {

// Masks the value that follows each occurrence of key up to a delimiter.
void maskAfter(std::string &text, std::string_view key, std::string_view delimiters) {
    const std::string mask = "********";
    size_t pos = 0;
    while ((pos = text.find(key, pos)) != std::string::npos) {
        size_t start = pos + key.size();
        size_t end = start;
        if (end < text.size() && text[end] == '\'') {
            end = text.find('\'', end + 1);
            end = end == std::string::npos ? text.size() : end + 1;
        } else {
            while (end < text.size() && delimiters.find(text[end]) == std::string_view::npos)
                ++end;
        }
        text.replace(start, end - start, mask);
        pos = start + mask.size();
    }
}

} // namespace

std::string scrubSecrets(std::string text, const std::vector<std::string> &secrets) {
    const std::string mask = "********";
    for (const auto &secret : secrets) {
        if (secret.size() < 3) continue;
        size_t pos = 0;
        while ((pos = text.find(secret, pos)) != std::string::npos) {
            text.replace(pos, secret.size(), mask);
            pos += mask.size();
        }
    }
    maskAfter(text, "password=", " \t\"&;");
    // postgresql://user:secret@host
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
        size_t pos = 0;
        while ((pos = text.find(scheme, pos)) != std::string::npos) {
            size_t start = pos + scheme.size();
            size_t at = text.find('@', start);
            size_t stop = text.find_first_of(" /\"'", start);
            if (at != std::string::npos && (stop == std::string::npos || at < stop)) {
                size_t colon = text.find(':', start);
                if (colon != std::string::npos && colon < at)
                    text.replace(colon + 1, at - colon - 1, mask);
            }
            pos = start;
        }
    }
    return text;
}

} // namespace pgoci
