// How the reference host shows the monitor's failure texts to a DBA: the SQLSTATE first
// where the server gave one, the client's error number after it, and advice that fits
// the cause. The library's own texts are not changed; this is the host's presentation of
// them, and its exit status for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The exit statuses of every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;        // measurements (or another call) failed
inline constexpr int kExitUsage = 2;         // the command line is wrong
inline constexpr int kExitCannotConnect = 3; // no logon, or no statistics views to read

enum class FailureCause {
    Unreachable,      // refused, no such host, timed out, the server starting or stopping
    UnknownDatabase,  // the database named does not exist
    BadLogon,         // wrong password or unknown user
    PasswordNeeded,   // the server asks for a password and none was given
    NotAllowed,       // the server's access rules refuse this user, host or database
    ViewsUnreadable,  // the logon works, but the statistics views cannot be read
    Other,
};

// The wrapping texts of the library's catalogue that the host looks through: "prefix %1
// suffix" split at "%1".
struct WrapperText {
    std::string prefix, suffix;
};
struct LibraryTexts {
    std::vector<WrapperText> logonFailed; // the logon failed (activation's form too)
    WrapperText viewsUnreadable;          // the views cannot be read
};

// The texts of the installed catalogue at path; empty wrappers when it cannot be read
// (texts are then shown as they come).
LibraryTexts ReadLibraryTexts(const std::string &cataloguePath);

struct Failure {
    FailureCause cause = FailureCause::Other;
    std::string sqlState;   // "" when the server gave none
    std::string clientCode; // "ORA-01017", "" when the text has none
    std::string message;    // the server's or client's own words, one line
    std::string server;     // HOST:PORT or the socket the client names, "" when none
    std::string database;   // the database a missing-database failure names
    std::string views;      // the views an unreadable-views failure names
    std::string original;   // the library's text, for a cause the host does not know
};

// Reads a failure text of the monitor (or of its connection test).
Failure ParseFailure(std::string_view text, const LibraryTexts &library);

// Where the advice points: the installed script that creates the statistics views.
struct Advice {
    std::string viewsScript;
    std::string database; // the database the views belong in, "" when not known here
};

// The text to print: one line that leads with the SQLSTATE where there is one and ends
// with the client's error number, then, when the cause is known, a line of advice
// indented by two spaces. No tab, no line feed inside a line.
std::string FormatFailure(const Failure &failure, const Advice &advice);

// The first line of FormatFailure of text, without the advice: a failure as a list shows it
// beside what failed (the statistics check cannot read, browse's marks, serve's log).
std::string FailureLine(std::string_view text, const LibraryTexts &library);

// kExitCannotConnect for a failure to log on or to read the views, else kExitFailed.
int ExitStatusFor(const Failure &failure);

// Prints FormatFailure of text on standard error, its first line led by "VERB: " and
// context. Returns ExitStatusFor the failure.
int ReportFailure(const char *verb, std::string_view context, std::string_view text,
                  const LibraryTexts &library, const Advice &advice);

} // namespace host
