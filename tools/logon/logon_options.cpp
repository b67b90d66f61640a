/*
 * Turns the logon options into what the monitor is given. ServerField merges -h, -p and -d into
 * --server, as URI query parameters or as keywords of a connection string. ResolveLogon takes the
 * password from -W or the environment, or prompts only after a test logon shows that the server
 * wants one. PasswordValueMisuse and ShownCommandLine read the raw argv, to refuse a password
 * there and to show the command line with passwords hidden. FailureReporter carries the
 * installation's texts and advice for a verb's reports.
 */
#include "tools/logon/logon_options.h"

#include "oracle/connect_string_secrets.h"
#include "oracle/logon_string.h"
#include "tools/host/install_layout.h"
#include "tools/host/machine_check.h"
#include "tools/logon/password.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr const char *kPasswordTakesNoValue =
    "-W/--password takes no value: it asks for the password at a prompt before connecting. "
    "A password on the command line can be read by every user of this machine (ps); give "
    "it through DBGAUGE_PASSWORD or PGPASSWORD, or put it in a password file (~/.pgpass or "
    "the file PGPASSFILE names, mode 0600)";

constexpr const char *kServerHoldsAPassword =
    "--server holds a password, which the command line does not take any more than "
    "--password: every user of this machine can read a command line (ps); give the server without it and the password through "
    "DBGAUGE_PASSWORD or PGPASSWORD, or put it in a password file (~/.pgpass or the file "
    "PGPASSFILE names, mode 0600), or give the whole server through DBGAUGE_SERVER";

const char *NonEmptyEnv(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Only these two prefixes, matched case-sensitively at the start, mark a URI; any other text is a
// connection string or the short form.
bool IsUri(const std::string &text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// A value of a key=value connection string: quoted, with quotes and backslashes escaped.
std::string Quoted(const std::string &value) {
    // Example: the value it's becomes 'it\'s', so a space or quote inside cannot end the value
    // early.
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "'";
}

// A value of a URI's query: every byte but the unreserved ones percent-encoded.
std::string PercentEncoded(const std::string &value) {
    static const char *kHex = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : value) {
        // The byte is given to isalnum as unsigned char; in the C locale bytes above 127 are not
        // alphanumeric, so they are encoded. Example: a space becomes %20, its high nibble then
        // low nibble indexing kHex.
        if (std::isalnum(c) || std::strchr("-._~", c) != nullptr) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return text;
}

// The parts of the short form host[:port][/db]; a host in brackets may hold colons.
struct ShortForm {
    std::string host, port, dbname;
};
// Example: db1:5433/sales gives host db1, port 5433 and dbname sales, and [::1]:5432 gives host
// ::1 and port 5432. The first slash ends host and port, so the rest is the database. An unclosed
// bracket makes the rest of the text the host, with no port.
ShortForm SplitShortForm(const std::string &text) {
    ShortForm form;
    std::string rest = text;
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        form.dbname = rest.substr(slash + 1);
        rest.resize(slash);
    }
    size_t colon = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        form.host = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        // A port is taken only when a colon directly follows the closing bracket; other text after
        // the bracket is dropped.
        if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = rest.find(':');
        form.host = rest.substr(0, colon);
    }
    if (colon != std::string::npos)
        form.port = rest.substr(colon + 1);
    return form;
}

std::string PromptFor(const LogonOptions &options) {
    std::string user = options.user;
    if (user.empty())
        if (const char *named = NonEmptyEnv("PGUSER"))
            user = named;
    return user.empty() ? "Password: " : "Password for user " + user + ": ";
}

} // namespace

void SetHelpFlags(CLI::App &app) { app.set_help_flag("--help,-?", "print this help and exit"); }

void AddLogonOptions(CLI::App &command, LogonOptions &logon) {
    command.add_option("-h,--host", logon.host, "database server host (or socket directory)")
        ->option_text("HOST");
    command.add_option("-p,--port", logon.port, "database server port")->option_text("PORT")
        ->check(CLI::Range(1, 65535));
    command.add_option("-U,--username,--user", logon.user, "database user name")
        ->option_text("USER")
        ->envname("DBGAUGE_USER");
    command.add_option("-d,--dbname", logon.dbname, "database name")->option_text("DB");
    command.add_option("--server", logon.server,
                       "host[:port][/db], a connection string or a URI "
                       "(postgresql://user@host:port/db?...); -h, -p and -d replace its parts")
        ->option_text("SERVER")
        ->envname("DBGAUGE_SERVER");
    auto *never = command.add_flag("-w,--no-password", logon.neverPrompt,
                                   "never prompt for a password");
    auto *prompt = command.add_flag("-W,--password", logon.promptFirst,
                                    "prompt for the password before connecting (takes no value)");
    never->excludes(prompt);
}

std::optional<std::string> PasswordValueMisuse(int argc, const char *const *argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        // --server SERVER or --server=SERVER with a password in it.
        std::string_view server;
        if (arg.rfind("--server=", 0) == 0)
            server = arg.substr(9);
        else if (arg == "--server" && i + 1 < argc)
            server = argv[i + 1];
        // A server value counts as holding a password when masking its secrets changes it.
        if (!server.empty() && MaskConnectStringSecrets(server) != server)
            return std::string(kServerHoldsAPassword);
        // -Wsecret and --password=secret carry attached values. A separate next argument counts
        // only when it is non-empty and does not start with a dash, so -W -w stays two flags.
        const bool attached = arg.rfind("--password=", 0) == 0 ||
                              (arg.size() > 2 && arg.rfind("-W", 0) == 0);
        const bool following = (arg == "--password" || arg == "-W") && i + 1 < argc &&
                               argv[i + 1][0] != '\0' && argv[i + 1][0] != '-';
        if (attached || following)
            return std::string(kPasswordTakesNoValue);
    }
    return std::nullopt;
}

namespace {

// The argument quoted for a POSIX shell when it needs it.
std::string ShellWord(const std::string &word) {
    // Words of letters, digits and the listed punctuation stay bare. Anything else, the empty word
    // too, is single-quoted with each inner quote written as '\''; for example, it's becomes
    // 'it'\''s'.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./:=@%+,", c) != nullptr;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The argument with the secrets of a connect string hidden: of the whole argument, or of
// the value of an "--option=value".
std::string MaskedArgument(const std::string &arg) {
    // Only an argument starting with -- and holding an equals sign is split, so the option's name
    // stays readable; a short option with an attached value is masked as a whole.
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos)
        return arg.substr(0, equals + 1) + MaskConnectStringSecrets(arg.substr(equals + 1));
    return MaskConnectStringSecrets(arg);
}

} // namespace

std::string ShownCommandLine(int argc, const char *const *argv) {
    constexpr const char *kHidden = "********";
    std::string shown = "dbgauge";
    bool valueFollows = false; // the argument before took a password
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string word;
        // A non-empty argument not starting with a dash right after --password or -W is taken as
        // its value and hidden, as PasswordValueMisuse counts a following value.
        if (valueFollows && !arg.empty() && arg[0] != '-')
            word = kHidden;
        else if (arg.rfind("--password=", 0) == 0)
            word = "--password=" + std::string(kHidden);
        else if (arg.size() > 2 && arg.rfind("-W", 0) == 0)
            word = std::string("-W") + kHidden;
        else
            word = MaskedArgument(arg);
        valueFollows = arg == "--password" || arg == "-W";
        shown += " " + ShellWord(word);
    }
    return shown;
}

std::string ServerField(const LogonOptions &logon) {
    if (logon.host.empty() && logon.port.empty() && logon.dbname.empty())
        return logon.server;
    const std::pair<const char *, const std::string *> parts[] = {
        {"host", &logon.host}, {"port", &logon.port}, {"dbname", &logon.dbname}};
    if (IsUri(logon.server)) {
        // Parameters of a URI's query replace the parts before it.
        std::string uri = logon.server;
        char separator = uri.find('?') == std::string::npos ? '?' : '&';
        for (const auto &[key, value] : parts) {
            if (value->empty())
                continue;
            uri += separator + std::string(key) + "=" + PercentEncoded(*value);
            separator = '&';
        }
        return uri;
    }
    // In a connection string the last value of a keyword counts; the short form is
    // turned into one.
    std::string text;
    // Any equals sign marks a key=value connection string, kept whole with the given parts
    // appended after it.
    if (logon.server.find('=') != std::string::npos) {
        text = logon.server;
    } else if (!logon.server.empty()) {
        // Example: --server db1:5432/app with -d other gives host='db1' port='5432' dbname='app'
        // dbname='other', where the later dbname wins.
        const ShortForm form = SplitShortForm(logon.server);
        const std::pair<const char *, const std::string *> given[] = {
            {"host", &form.host}, {"port", &form.port}, {"dbname", &form.dbname}};
        for (const auto &[key, value] : given)
            if (!value->empty())
                text += (text.empty() ? "" : " ") + std::string(key) + "=" + Quoted(*value);
    }
    for (const auto &[key, value] : parts)
        if (!value->empty())
            text += (text.empty() ? "" : " ") + std::string(key) + "=" + Quoted(*value);
    return text;
}

// A connection string or URI is not parsed here, so it yields "" unless -d is given; only the
// short form gives its database part.
std::string DatabaseOf(const LogonOptions &logon) {
    if (!logon.dbname.empty())
        return logon.dbname;
    if (logon.server.find('=') == std::string::npos && !IsUri(logon.server))
        return SplitShortForm(logon.server).dbname;
    return "";
}

// The layout is derived from the library path once; its texts, the views script path and the named
// database then go to every report.
FailureReporter::FailureReporter(const char *verb, const std::string &libraryPath,
                                 const LogonOptions &logon)
    : verb_(verb) {
    const host::InstallLayout layout = host::LayoutFor(libraryPath);
    texts_ = host::ReadLibraryTexts(layout.catalogue);
    advice_.viewsScript = layout.viewsScript;
    advice_.database = DatabaseOf(logon);
}

int FailureReporter::Report(const std::string &text, const std::string &context) const {
    return host::ReportFailure(verb_, context, text, texts_, advice_);
}

std::string FailureReporter::Line(const std::string &text) const {
    return ServerForDisplay(host::FailureLine(text, texts_));
}

// The sources come in a fixed order: -W prompts at once, then the two variables, then a test
// logon. Every path returns kExitOk except a test failure that ExitStatusFor maps to
// kExitCannotConnect.
int ResolveLogon(const LogonOptions &options, const host::MonitorLibrary &library,
                 const FailureReporter &reporter, Logon &logon) {
    logon.server = ServerField(options);
    logon.user = options.user;
    if (options.promptFirst) {
        // orFromInput is set here, so with no terminal one line of standard input is read; when
        // the prompt gives nothing the password is empty.
        logon.password = watch::PromptPassword(PromptFor(options), true).value_or("");
        return host::kExitOk;
    }
    for (const char *name : {"DBGAUGE_PASSWORD", "PGPASSWORD"}) {
        if (const char *value = NonEmptyEnv(name)) {
            logon.password = value;
            return host::kExitOk;
        }
    }
    // Without a terminal nothing could be typed, so the logon goes on without a password and the
    // client's own sources decide.
    if (options.neverPrompt || !isatty(STDIN_FILENO))
        return host::kExitOk;
    // Whether the server wants a password that nothing supplies (a URI's password and the
    // password file are read by the client itself) shows only when the logon is tried.
    host::MachineCheck test;
    std::string failure;
    // A library without the connection test is no reason to fail: the verb goes on without a
    // password.
    if (!test.Bind(library, failure))
        return host::kExitOk;
    // The test uses an empty password; tested records that these credentials already logged on.
    if (test.Run(LogonStringOf(logon.user, logon.server, ""), failure)) {
        logon.tested = true;
        return host::kExitOk;
    }
    const host::Failure tried = host::ParseFailure(failure, reporter.texts());
    // Only PasswordNeeded leads to a prompt; if it gives nothing the password stays empty and the
    // status is still kExitOk.
    if (tried.cause == host::FailureCause::PasswordNeeded) {
        if (auto typed = watch::PromptPassword(PromptFor(options)))
            logon.password = *typed;
        return host::kExitOk;
    }
    // A refused logon is final; another failure is left to the verb, whose own call
    // reports it in its context.
    return host::ExitStatusFor(tried) == host::kExitCannotConnect ? reporter.Report(failure)
                                                                  : host::kExitOk;
}

std::string ServerForDisplay(const std::string &server) {
    // The monitor's own scrubber: what its trace hides, the host's texts and files hide.
    return MaskConnectStringSecrets(server);
}
