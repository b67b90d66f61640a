/*
 * Registers --server and --user, and a --password whose validator always fails with a fixed text.
 * The password is then resolved from the environment, the client's password file or a prompt, in
 * that order.
 */
#include "tools/logon_options.h"

#include "tools/watch/password.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char *kPasswordRefused =
    "a password is not taken from the command line, where every user of this machine can "
    "read it (ps). Set DBGAUGE_PASSWORD or PGPASSWORD, put it in a password file (~/.pgpass "
    "or the file PGPASSFILE names, mode 0600), or leave it out and type it at the prompt";

const char *NonEmptyEnv(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The password file the database client reads when no password is given.
bool PasswordFileExists() {
    // PGPASSFILE wins over HOME; with neither set the path stays empty and the answer is false.
    // Only a regular file counts.
    std::string path;
    if (const char *named = NonEmptyEnv("PGPASSFILE"))
        path = named;
    else if (const char *home = NonEmptyEnv("HOME"))
        path = std::string(home) + "/.pgpass";
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

void AddLogonOptions(CLI::App &command, LogonOptions &logon) {
    command.add_option("--server", logon.server,
                       "database server: host[:port][/database] or a connection string")
        ->envname("DBGAUGE_SERVER");
    command.add_option("--user", logon.user, "database user")->envname("DBGAUGE_USER");
    // Known, so that it is refused with the ways that work instead of "unknown option";
    // the value is never repeated in the message.
    command.add_option("--password", "refused: give the password through DBGAUGE_PASSWORD, "
                                     "PGPASSWORD, a password file or the prompt")
        ->check(CLI::Validator([](std::string &) { return std::string(kPasswordRefused); },
                               ""));
}

std::string ResolvePassword(const LogonOptions &logon) {
    for (const char *name : {"DBGAUGE_PASSWORD", "PGPASSWORD"}) {
        if (const char *value = NonEmptyEnv(name))
            return value;
    }
    // An empty password leaves the lookup to the client, which reads the password file itself, so
    // no prompt follows.
    if (PasswordFileExists())
        return "";
    if (isatty(STDIN_FILENO)) {
        // Without a controlling terminal the prompt gives nothing and "" is returned.
        if (auto typed = watch::PromptPassword("Password for " + logon.user + ": "))
            return *typed;
    }
    return "";
}
