// dbgauge browse: logs on through the monitor's browse interface and prints what the
// database offers to measure: objects, instances, counters with their descriptions, rate
// counters marked; --json for scripts.
#include "oracle/logon_string.h"
#include "tools/browse/catalogue_tree.h"
#include "tools/browse/session.h"
#include "tools/commands.h"
#include "tools/help_format.h"
#include "tools/host/browse_exports.h"
#include "tools/host/install_layout.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/logon_options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Filled from the command line by AddBrowseCommand.
struct BrowseOptions {
    std::string library;
    LogonOptions logon;
    bool json = false;
};

// Loads and binds the library, resolves the logon, and initialises the monitor with HostCallback
// and this function's BrowseWork. It then runs one browse that reads the tree, terminates the
// monitor, and prints the tree or reports the failure.
int RunBrowseCommand(const BrowseOptions &options) {
    host::MonitorLibrary library;
    host::BrowseExports exports;
    std::string error;
    // Bind needs the handle that Load set, so the order matters; either failure leaves its text in
    // error.
    if (!library.Load(options.library, error) || !exports.Bind(library, error)) {
        std::fprintf(stderr, "browse: the monitor library cannot be used: %s\n", error.c_str());
        return host::kExitFailed;
    }
    const FailureReporter reporter("browse", options.library, options.logon);
    Logon logon;
    // A nonzero status from ResolveLogon is returned as it is; the function has already reported
    // why.
    if (const int status = ResolveLogon(options.logon, library, reporter, logon))
        return status;
    browse::BrowseWork work;
    work.exports = &exports;
    work.logon = {logon.server, logon.user, logon.password};
    int flag = 0;
    char initError[1024] = "";
    // The monitor keeps &work as its host value, so work must live until TerminateMonitor, which
    // every path after this call reaches.
    if (library.InitMonitor(0, 0, browse::HostCallback, reinterpret_cast<uintptr_t>(&work), &flag,
                            initError, sizeof initError) != 0) {
        std::fprintf(stderr, "browse: InitMonitor failed: %s\n", initError);
        // Terminated even after a failed InitMonitor.
        library.TerminateMonitor();
        return host::kExitFailed;
    }
    // The rate counters come from the configuration that belongs to the library's install layout.
    const auto rates =
        browse::RateCountersOf(host::LayoutFor(options.library).configuration);
    std::vector<browse::ObjectEntry> tree;
    // Set after InitMonitor but before the browse; tree is filled inside the host callback, after
    // the logon.
    work.work = [&] { tree = browse::ReadTree(exports, rates); };
    const auto outcome = browse::RunBrowse(
        exports, LogonStringOf(logon.user, logon.server, logon.password));
    // The monitor is shut down before the outcome is reported or printed.
    library.TerminateMonitor();
    // On failure the outcome's message holds BrowseMonitor's text, such as the logon error.
    if (outcome.result != 0)
        return reporter.Report(outcome.message);
    if (options.json)
        browse::PrintJson(stdout, tree);
    else
        browse::PrintTree(stdout, tree);
    return host::kExitOk;
}

} // namespace

void AddBrowseCommand(CLI::App &app) {
    auto *command = app.add_subcommand(
        "browse", "log on and print the objects, instances and counters that can be measured");
    command->footer(ExamplesText({
         "dbgauge browse --server db1:5432/shop -U monitor",
         "dbgauge browse --server db1/shop -U monitor --json > measurements.json"}));
    // Shared, so the options outlive this function: the parser writes into its fields and the
    // callback keeps its own copy of the pointer.
    auto options = std::make_shared<BrowseOptions>();
    options->library = host::DefaultLibraryPath();
    command->add_option("--library", options->library, "path of libdbgauge.so")
        ->option_text("PATH")->capture_default_str();
    AddLogonOptions(*command, options->logon);
    command->add_flag("--json", options->json, "print one JSON document for scripts");
    command->callback([options] {
        const int status = RunBrowseCommand(*options);
        // Flushed before any throw, so output already printed is written even when the verb fails.
        std::fflush(stdout);
        // main catches CLI::RuntimeError and returns its exit code, so the verb's status becomes
        // the process status.
        if (status != 0)
            throw CLI::RuntimeError(status);
    });
}
