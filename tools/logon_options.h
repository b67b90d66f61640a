// The logon options that the verbs which log on share: --server and --user. The password
// never comes from the command line (every local user can read a command line): it comes
// from DBGAUGE_PASSWORD, else PGPASSWORD, else the database client's password file, else
// a prompt without echo on a terminal.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

struct LogonOptions {
    std::string server, user;
};

// Adds --server and --user, and a --password that is refused with a text that names the
// ways a password can be given.
void AddLogonOptions(CLI::App &command, LogonOptions &logon);

// DBGAUGE_PASSWORD, else PGPASSWORD, else "" when a password file is there (the database
// client looks the password up in it, as psql does), else a prompt when standard input is
// a terminal, else "".
std::string ResolvePassword(const LogonOptions &logon);
