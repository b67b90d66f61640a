// How every verb of the reference host is added: its help ends with its examples and the
// program's exit statuses, the monitor library and the logon are the same options in
// every verb, and the status its run returns ends the program.
#pragma once

#include "tools/logon/logon_options.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

// The exit statuses of the program, at the end of its help and of every verb's.
const char *ExitStatusesText();

// What a verb says of itself in --help.
struct VerbHelp {
    const char *name;
    const char *description;
    std::vector<std::string> examples;
};

// Adds the verb. When it is given, run is called once the command line is parsed; a
// status other than 0 ends the program with it.
CLI::App &AddVerb(CLI::App &app, const VerbHelp &help, std::function<int()> run);

// --library, the path of libdbgauge.so, by default the installed one beside the program.
void AddLibraryOption(CLI::App &verb, std::string &library);

// The options of the verbs that load the monitor and log on: --library, then the logon
// options.
struct HostOptions {
    std::string library;
    LogonOptions logon;
};
void AddHostOptions(CLI::App &verb, HostOptions &options);
