// dbgauge collection: logs on through the monitor's XML interface and prints the
// measurement collection document: every object, instance and counter with its value
// string and display name, or with --compact the instance and counter lists of every
// object. The document ends with the monitor data that "dbgauge prepare" reads back,
// without the password unless --with-password asks for it.
#include "oracle/logon_string.h"
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/host/monitor_session.h"
#include "tools/host/xml_exports.h"
#include "tools/logon/logon_options.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/verb.h"
#include "tools/xml/documents.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct CollectionOptions : HostOptions {
    bool compact = false;
    bool withPassword = false; // the monitor data keeps the logon's password
};

int RunCollection(const CollectionOptions &options) {
    host::MonitorLibrary library;
    host::XmlExports exports;
    std::string error;
    if (!library.Load(options.library, error) || !exports.Bind(library, error)) {
        std::fprintf(stderr, "collection: the monitor library cannot be used: %s\n", error.c_str());
        return host::kExitFailed;
    }
    const FailureReporter reporter("collection", options.library, options.logon);
    Logon logon;
    if (const int status = ResolveLogon(options.logon, library, reporter, logon))
        return status;
    host::MonitorSession session(library);
    std::string initError;
    if (session.Start(initError) != 0) {
        std::fprintf(stderr, "collection: InitMonitor failed: %s\n", initError.c_str());
        return host::kExitFailed;
    }
    const std::string properties =
        xmlhost::PropertiesDocument(logon.user, logon.password, logon.server);
    const std::string logonString = LogonStringOf(logon.user, logon.server, logon.password);
    char *document = nullptr;
    char failure[1024] = "";
    const auto call =
        options.compact ? exports.GetMeasurementsCollectionEx : exports.GetMeasurementsCollection;
    const int result =
        call(logonString.c_str(), properties.c_str(), &document, failure, sizeof failure);
    const std::string text = exports.Take(result == 0 ? document : nullptr);
    session.Terminate();
    if (result != 0)
        return reporter.Report(failure);
    // The document goes to standard output and often into a file: its monitor data holds
    // the password only when asked for (prepare and watch --counters take it from the
    // usual sources otherwise).
    const std::string shown = options.withPassword ? text : xmlhost::WithMonitorPassword(text, "");
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return host::kExitOk;
}

} // namespace

void AddCollectionCommand(CLI::App &app) {
    auto options = std::make_shared<CollectionOptions>();
    CLI::App &command = AddVerb(
        app,
        {"collection", "log on and print the measurement collection document (XML)",
         {"dbgauge collection --server db1/shop -U monitor > collection.xml"}},
        [options] { return RunCollection(*options); });
    AddHostOptions(command, *options);
    command.add_flag("--compact", options->compact,
                     "per object only its instance and counter lists (names and descriptions)");
    command.add_flag("--with-password", options->withPassword,
                     "keep the password in the document's monitor data (left out otherwise)");
}
