// dbgauge: the reference host. It loads libdbgauge.so from <bin>/../lib as a load-test
// controller would and drives it from the command line.
#include "include/dbgauge.h"
#include "tools/commands.h"
#include "tools/host/messages.h"
#include "tools/logon_options.h"

#include <cstdio>

int main(int argc, char **argv) {
    CLI::App app{"dbgauge: drive the database monitor plug-in from the command line"};
    SetHelpFlags(app);
    constexpr const char *kExitStatuses =
        "Exit status: 0 all good; 1 measurements (or another call) failed, or a --fail-if "
        "threshold was crossed; 2 usage error; 3 cannot connect (the server refused or cannot "
        "be reached, a wrong password, a missing database, or no statistics views to read).\n";
    app.footer(kExitStatuses);
    app.require_subcommand(1);
    app.set_version_flag("--version", "dbgauge " DBGAUGE_VERSION, "print the version and exit");
    AddCheckCommand(app);
    AddWatchCommand(app);
    AddBrowseCommand(app);
    AddCollectionCommand(app);
    AddPrepareCommand(app);
    AddPingCommand(app);
    for (CLI::App *verb : app.get_subcommands({}))
        verb->footer(kExitStatuses);
    if (const auto misuse = PasswordValueMisuse(argc, argv)) {
        std::fprintf(stderr, "dbgauge: %s\n", misuse->c_str());
        return host::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError &e) {
        return e.get_exit_code(); // a verb's own exit status; the verb said why
    } catch (const CLI::ParseError &e) {
        const int status = app.exit(e);
        return status == 0 ? host::kExitOk : host::kExitUsage;
    }
    return host::kExitOk;
}
