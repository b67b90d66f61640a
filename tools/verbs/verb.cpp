// The verbs' common registration.
#include "tools/verbs/verb.h"

#include "tools/host/library.h"
#include "tools/verbs/help_format.h"

#include <cstdio>
#include <utility>

// Appended after the examples to the help footer of every verb by AddVerb; per verb.h it also ends
// the program's own help.
const char *ExitStatusesText() {
    return "Exit status: 0 all good; 1 measurements (or another call) failed, or a --fail-if "
           "threshold was crossed; 2 usage error; 3 cannot connect (the server refused or "
           "cannot be reached, a wrong password, a missing database, or no statistics views "
           "to read).\n";
}

// CLI11 calls the callback after parsing. A status other than 0 becomes a CLI::RuntimeError
// carrying that status, so the caller that catches it can exit with it. stdout is flushed first so
// everything the verb printed is written before the exception unwinds.
CLI::App &AddVerb(CLI::App &app, const VerbHelp &help, std::function<int()> run) {
    CLI::App *verb = app.add_subcommand(help.name, help.description);
    verb->footer(ExamplesText(help.examples) + "\n" + ExitStatusesText());
    verb->callback([run = std::move(run)] {
        const int status = run();
        std::fflush(stdout);
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
    return *verb;
}

void AddLibraryOption(CLI::App &verb, std::string &library) {
    // The default is stored before the option is added, so capture_default_str shows it in --help
    // and it is kept when --library is not given.
    library = host::DefaultLibraryPath();
    verb.add_option("--library", library, "path of libdbgauge.so")
        ->option_text("PATH")
        ->capture_default_str();
}

void AddHostOptions(CLI::App &verb, HostOptions &options) {
    AddLibraryOption(verb, options.library);
    AddLogonOptions(verb, options.logon);
}
