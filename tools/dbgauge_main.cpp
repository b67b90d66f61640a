// dbgauge: the reference host. It loads libdbgauge.so from <bin>/../lib as a load-test
// controller would and drives it from the command line.
#include "include/dbgauge.h"
#include "tools/host/messages.h"
#include "tools/logon/logon_options.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/help_format.h"
#include "tools/verbs/verb.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A verb that ended well ends with standard output written: a reader that went away or a
// full disk is a failure, said on standard error.
int CheckedOutput(int status) {
    if (status != host::kExitOk)
        return status;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dbgauge: cannot write standard output: %s\n",
                     errno != 0 ? std::strerror(errno) : "a write failed");
        return host::kExitFailed;
    }
    return status;
}

// "unknown command 'NAME'" with the verbs there are, when the first argument is neither
// an option nor a verb; nothing otherwise (the option parser judges the rest).
std::optional<std::string> UnknownVerb(CLI::App &app, int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-')
        return std::nullopt;
    std::string verbs;
    for (const CLI::App *verb : app.get_subcommands({})) {
        if (verb->get_name() == argv[1])
            return std::nullopt;
        verbs += (verbs.empty() ? "" : ", ") + verb->get_name();
    }
    return "unknown command '" + std::string(argv[1]) + "' (the commands: " + verbs + ")";
}

} // namespace

int main(int argc, char **argv) {
    // A reader of standard output that goes away (dbgauge watch | head -1) makes a write
    // fail instead of ending the process: the verb then ends as on Ctrl-C, with its files
    // complete and the monitor terminated.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"dbgauge: drive the database monitor plug-in from the command line"};
    SetHelpFlags(app);
    app.footer(ExitStatusesText());
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", "dbgauge " DBGAUGE_VERSION, "print the version and exit");
    AddCheckCommand(app);
    AddWatchCommand(app, ShownCommandLine(argc, argv));
    AddBrowseCommand(app);
    AddCollectionCommand(app);
    AddPrepareCommand(app);
    AddPingCommand(app);
    AddServeCommand(app);
    UseHelpFormatter(app);
    if (const auto unknown = UnknownVerb(app, argc, argv)) {
        std::fprintf(stderr, "dbgauge: %s\nRun with --help for more information.\n",
                     unknown->c_str());
        return host::kExitUsage;
    }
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
        return CheckedOutput(status == 0 ? host::kExitOk : host::kExitUsage);
    }
    return CheckedOutput(host::kExitOk);
}
