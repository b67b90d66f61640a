#include "tools/host/messages.h"

#include "support/message_ids.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace host {

namespace {

// The catalogue messages the host looks through.
constexpr msg::Id kLogonFailedIds[] = {msg::kLogonFailed, msg::kActivationLogonFailed};
constexpr msg::Id kViewsUnreadableId = msg::kViewsInaccessible;

WrapperText SplitTemplate(const std::string &text) {
    const size_t mark = text.find("%1");
    if (mark == std::string::npos)
        return {};
    return {text.substr(0, mark), text.substr(mark + 2)};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The text between wrapper's prefix and suffix, when text is wrapped by it.
bool Unwrap(std::string_view &text, const WrapperText &wrapper) {
    if (wrapper.prefix.empty() || !StartsWith(text, wrapper.prefix))
        return false;
    std::string_view inner = text.substr(wrapper.prefix.size());
    if (!EndsWith(inner, wrapper.suffix))
        return false;
    text = inner.substr(0, inner.size() - wrapper.suffix.size());
    return true;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return "";
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Tabs and runs of blanks become one space.
std::string Collapsed(std::string_view text) {
    std::string out;
    for (char c : text) {
        const char shown = c == '\t' ? ' ' : c;
        if (shown == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += shown;
    }
    return Trimmed(out);
}

bool IsSqlStateAt(std::string_view text, size_t at) {
    if (at + 7 > text.size() || text.substr(at + 5, 2) != ": ")
        return false;
    bool digit = false;
    for (size_t i = at; i < at + 5; ++i) {
        const char c = text[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'Z'))
            return false;
        digit = digit || std::isdigit(static_cast<unsigned char>(c));
    }
    return digit;
}

// The first SQLSTATE that leads the text or follows a ": " in it, or npos.
size_t FindSqlState(const std::string &message) {
    if (IsSqlStateAt(message, 0))
        return 0;
    for (size_t at = message.find(": "); at != std::string::npos; at = message.find(": ", at + 2))
        if (IsSqlStateAt(message, at + 2))
            return at + 2;
    return std::string::npos;
}

// "ORA-nnnnn: " at the start of text or after a blank.
size_t FindClientCode(std::string_view text) {
    for (size_t at = text.find("ORA-"); at != std::string_view::npos;
         at = text.find("ORA-", at + 1)) {
        if (at + 11 > text.size() || text.substr(at + 9, 2) != ": ")
            continue;
        if (!std::all_of(text.begin() + at + 4, text.begin() + at + 9,
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        if (at == 0 || text[at - 1] == ' ')
            return at;
    }
    return std::string_view::npos;
}

// The text between the first pair of double quotes after key, or "".
std::string QuotedAfter(std::string_view text, std::string_view key) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos)
        return "";
    const size_t open = at + key.size();
    const size_t close = text.find('"', open);
    return close == std::string_view::npos ? "" : std::string(text.substr(open, close - open));
}

// libpq's connection texts: 'connection to server at "H" (ADDR), port P failed: WHY' or
// 'connection to server on socket "S" failed: WHY'. Takes the server and leaves WHY.
void TakeConnectionPlace(std::string &message, std::string &server) {
    const size_t failed = message.find(" failed: ");
    if (!StartsWith(message, "connection to server ") || failed == std::string::npos)
        return;
    const std::string_view place = std::string_view(message).substr(0, failed);
    if (std::string socket = QuotedAfter(place, "on socket \""); !socket.empty()) {
        server = "socket \"" + socket + "\"";
    } else {
        const std::string host = QuotedAfter(place, "at \"");
        const size_t port = place.rfind(", port ");
        server = host;
        if (port != std::string_view::npos)
            server += ":" + std::string(place.substr(port + 7));
    }
    message.erase(0, failed + 9);
}

// The server's report reads "SEVERITY:  text" (the client joined its lines with "; "); a
// hint of libpq's own after the first line is replaced by the host's advice.
void DropSeverityAndHint(std::string &message) {
    const size_t mark = message.find(":  ");
    if (mark != std::string::npos && mark > 0 &&
        std::all_of(message.begin(), message.begin() + static_cast<long>(mark),
                    [](char c) { return c >= 'A' && c <= 'Z'; }))
        message.erase(0, mark + 3);
    for (const char *hint : {"; \t", "; Is the server"}) {
        const size_t at = message.find(hint);
        if (at != std::string::npos)
            message.resize(at);
    }
}

FailureCause CauseOf(const Failure &f, bool fromLogon) {
    const std::string &code = f.clientCode;
    if (f.sqlState == "3D000" || code == "ORA-12514")
        return FailureCause::UnknownDatabase;
    if (code == "ORA-01005")
        return FailureCause::PasswordNeeded;
    if (code == "ORA-01045" || f.message.find("pg_hba.conf") != std::string::npos)
        return FailureCause::NotAllowed;
    if (f.sqlState == "28P01" || f.sqlState == "28000" || code == "ORA-01017")
        return FailureCause::BadLogon;
    if (code == "ORA-12541" || code == "ORA-12154" || code == "ORA-12170")
        return FailureCause::Unreachable;
    // End of channel, a server starting or stopping, no free connection, an error of the
    // protocol: the server cannot be used when they end a logon.
    for (const char *later : {"ORA-03113", "ORA-03114", "ORA-01033", "ORA-12516", "ORA-12560"})
        if (fromLogon && code == later)
            return FailureCause::Unreachable;
    return FailureCause::Other;
}

std::string WithClientCode(std::string line, const std::string &clientCode) {
    if (!clientCode.empty())
        line += " (" + clientCode + ")";
    return line;
}

} // namespace

LibraryTexts ReadLibraryTexts(const std::string &cataloguePath) {
    LibraryTexts texts;
    std::ifstream in(cataloguePath);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string id = line.substr(0, tab), text = line.substr(tab + 1);
        for (const msg::Id logon : kLogonFailedIds)
            if (id == std::to_string(logon))
                texts.logonFailed.push_back(SplitTemplate(text));
        if (id == std::to_string(kViewsUnreadableId))
            texts.viewsUnreadable = SplitTemplate(text);
    }
    return texts;
}

namespace {

// The library's text as it is shown: blanks collapsed, and no "?." where a sentence of
// the client's that ends in a question mark was given a full stop.
std::string Tidied(std::string_view text) {
    std::string shown = Collapsed(text);
    for (size_t at = shown.find("?."); at != std::string::npos; at = shown.find("?.", at))
        shown.erase(at + 1, 1);
    return shown;
}

} // namespace

Failure ParseFailure(std::string_view text, const LibraryTexts &library) {
    Failure failure;
    failure.original = Tidied(text);
    std::string_view inner = text;
    bool fromLogon = false;
    for (bool unwrapped = true; unwrapped;) {
        unwrapped = false;
        for (const WrapperText &wrapper : library.logonFailed) {
            if (Unwrap(inner, wrapper))
                fromLogon = unwrapped = true;
        }
    }
    if (Unwrap(inner, library.viewsUnreadable)) {
        failure.cause = FailureCause::ViewsUnreadable;
        for (char c : Collapsed(inner))
            failure.views += c == ' ' ? std::string(", ") : std::string(1, c);
        return failure;
    }
    const size_t codeAt = FindClientCode(inner);
    if (codeAt == std::string_view::npos) {
        failure.message = Collapsed(inner);
        return failure;
    }
    failure.clientCode = std::string(inner.substr(codeAt, 9));
    // "ORA-nnnnn: meaning[: the server's part]"; a meaning holds no ": ".
    std::string_view rest = inner.substr(codeAt + 11);
    const size_t meaningEnd = rest.find(": ");
    std::string message(meaningEnd == std::string_view::npos ? rest : rest.substr(meaningEnd + 2));
    if (const size_t at = FindSqlState(message); at != std::string::npos) {
        failure.sqlState = message.substr(at, 5);
        // What came before the code ("reconnecting failed: ") says nothing more.
        message.erase(0, at + 7);
    }
    TakeConnectionPlace(message, failure.server);
    DropSeverityAndHint(message);
    failure.message = Collapsed(message);
    failure.cause = CauseOf(failure, fromLogon);
    if (failure.cause == FailureCause::UnknownDatabase)
        failure.database = QuotedAfter(failure.message, "database \"");
    if (failure.cause == FailureCause::Other && !failure.sqlState.empty()) {
        // Not a cause of the host's: the library's own words, in which the client's
        // number and meaning give way to the SQLSTATE, the number kept after it.
        std::string shown(text);
        const size_t codePos = static_cast<size_t>(inner.data() - text.data()) + codeAt;
        const size_t statePos = shown.find(failure.sqlState + ": ", codePos);
        shown.replace(codePos, statePos + 7 - codePos,
                      failure.sqlState + " (" + failure.clientCode + "): ");
        failure.original = Tidied(shown);
    }
    return failure;
}

std::string FormatFailure(const Failure &f, const Advice &advice) {
    const std::string lead = f.sqlState.empty() ? f.message : f.sqlState + ": " + f.message;
    std::string line, hint;
    switch (f.cause) {
    case FailureCause::Unreachable:
        line = f.sqlState.empty() ? "cannot connect" + (f.server.empty() ? "" : " to " + f.server) +
                                        ": " + f.message
                                  : lead;
        if (f.clientCode == "ORA-12154")
            hint = "Check the host name (-h/--host, or the host of --server).";
        else if (StartsWith(f.server, "socket "))
            hint = "Is the server running locally and accepting connections on " + f.server + "?";
        else if (!f.server.empty())
            hint = "Is the server running and accepting TCP/IP connections on " + f.server + "?";
        else
            hint = "Is the server running and reachable from this machine?";
        break;
    case FailureCause::UnknownDatabase:
        line = lead;
        hint = "Check the database name" +
               (f.database.empty() ? std::string() : " \"" + f.database + "\"") +
               " (-d/--dbname, or the /DB of --server); \"psql -l\" lists the databases.";
        break;
    case FailureCause::BadLogon:
        line = lead;
        hint = "Check the user name and the password.";
        break;
    case FailureCause::PasswordNeeded:
        line = "the server asks for a password and none was given";
        hint = "Set DBGAUGE_PASSWORD or PGPASSWORD, put it in ~/.pgpass (or the file "
               "PGPASSFILE names), or run on a terminal without -w to be asked for it.";
        break;
    case FailureCause::NotAllowed:
        line = lead;
        hint = "The server's access rules (pg_hba.conf) refuse this user, host or database; "
               "check -U and -d, or ask the server's administrator.";
        break;
    case FailureCause::ViewsUnreadable:
        // Where the views are not installed the client answers them itself: views that
        // cannot be read are installed ones that the user may not read, or broken ones.
        return "cannot read the statistics views the monitor needs: " + f.views +
               "\n  The views installed in the database are read by members of pg_monitor: "
               "as a superuser, GRANT pg_monitor TO the monitoring user."
               "\n  To install them again: psql -d " +
               (advice.database.empty() ? std::string("DB") : advice.database) + " -f " +
               advice.viewsScript;
    case FailureCause::Other:
        return f.original;
    }
    return WithClientCode(line, f.clientCode) + "\n  " + hint;
}

std::string FailureLine(std::string_view text, const LibraryTexts &library) {
    const std::string shown = FormatFailure(ParseFailure(text, library), Advice{});
    return shown.substr(0, shown.find('\n'));
}

int ExitStatusFor(const Failure &failure) {
    return failure.cause == FailureCause::Other ? kExitFailed : kExitCannotConnect;
}

int ReportFailure(const char *verb, std::string_view context, std::string_view text,
                  const LibraryTexts &library, const Advice &advice) {
    const Failure failure = ParseFailure(text, library);
    const std::string shown = FormatFailure(failure, advice);
    // The verb leads the first line; advice lines stand on their own below it.
    const size_t firstEnd = std::min(shown.find('\n'), shown.size());
    std::fprintf(stderr, "%s: %.*s%.*s\n%s", verb, static_cast<int>(context.size()),
                 context.data(), static_cast<int>(firstEnd), shown.data(),
                 firstEnd < shown.size() ? shown.substr(firstEnd + 1).append("\n").c_str() : "");
    return ExitStatusFor(failure);
}

} // namespace host
