// The logon options of the verbs that log on, as PostgreSQL's tools have them: -h, -p,
// -U, -d, --server (host[:port][/db], a connection string or a URI), -w and -W. The
// password never comes from the command line (every local user can read a command line):
// it comes from DBGAUGE_PASSWORD, else PGPASSWORD, else a password in the connection
// string or URI of DBGAUGE_SERVER (never of --server on the command line), else the
// client's password file, else a prompt on a terminal when the server asks for one.
#pragma once

#include "tools/host/library.h"
#include "tools/host/messages.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

struct LogonOptions {
    std::string server, host, port, dbname, user;
    bool neverPrompt = false; // -w
    bool promptFirst = false; // -W
};

// Help on --help and -?, since -h is the server's host as in psql. Verbs added to app
// afterwards inherit it.
void SetHelpFlags(CLI::App &app);

// Adds the logon options to a verb.
void AddLogonOptions(CLI::App &command, LogonOptions &logon);

// A password anywhere in a command line, given to -W/--password (which takes no value) or
// inside --server (a connection string's or URI's password or sslpassword): the text to
// refuse it with, which never repeats the password. Nothing when there is none.
std::optional<std::string> PasswordValueMisuse(int argc, const char *const *argv);

// The command line as a report may show it: the arguments after the program's own name,
// led by "dbgauge", with every password replaced by "********": a value given to
// -W/--password (attached or following), and every secret of a connect string or URI in
// any argument or option value (MaskConnectStringSecrets). An argument that holds a space
// or a character a shell reads is quoted for a POSIX shell.
std::string ShownCommandLine(int argc, const char *const *argv);

// The server field the monitor is given: --server as it is, or, when -h, -p or -d are
// given, one connection string (or URI) in which they replace the parts of --server.
std::string ServerField(const LogonOptions &logon);

// The server field as it may be shown or written into a report: every password the
// monitor's trace hides (a URI's user password and password or sslpassword parameter,
// percent-encoded names too; a connection string's password and sslpassword) replaced
// by "********".
std::string ServerForDisplay(const std::string &server);

// The database the options name ("" when they leave it to the client's defaults).
std::string DatabaseOf(const LogonOptions &logon);

// What the monitor is given to log on.
struct Logon {
    std::string server, user, password;
    bool tested = false; // the connection test already logged on with these
};

// Shows a verb's failures as host::FormatFailure does, with the texts and paths of the
// installation of the library at libraryPath.
class FailureReporter {
public:
    FailureReporter(const char *verb, const std::string &libraryPath, const LogonOptions &logon);
    // Prints text, led by context, on standard error and returns the verb's exit status
    // for it.
    int Report(const std::string &text, const std::string &context = "") const;
    // text as one line to show beside what failed (host::FailureLine), every password
    // that the monitor's trace hides replaced by "********".
    std::string Line(const std::string &text) const;
    const host::LibraryTexts &texts() const { return texts_; }

private:
    const char *verb_;
    host::LibraryTexts texts_;
    host::Advice advice_;
};

// The logon of the options. The password: -W prompts for it first; else DBGAUGE_PASSWORD,
// else PGPASSWORD; else, unless -w is given or standard input is not a terminal, the
// logon is tried without one in the library's connection test and the password is asked
// for on the terminal only when the server wants one. A try that fails for want of a
// server or a logon is reported; then the exit status is returned (0 otherwise).
int ResolveLogon(const LogonOptions &options, const host::MonitorLibrary &library,
                 const FailureReporter &reporter, Logon &logon);
