// dbgauge prepare FILE|-: sends a picks document (measurement elements and the monitor
// data of a collection document) through the monitor's counter preparation and prints
// the counters document, whose counters "dbgauge watch --counters" activates. Every
// counter is read once first; the document is printed without the password of its monitor
// data (the password comes from the document, DBGAUGE_PASSWORD or PGPASSWORD) unless
// --with-password asks for it.
#include "tools/host/library.h"
#include "tools/host/messages.h"
#include "tools/host/monitor_session.h"
#include "tools/host/xml_exports.h"
#include "tools/logon/logon_options.h"
#include "tools/run/activation.h"
#include "tools/verbs/commands.h"
#include "tools/verbs/verb.h"
#include "tools/xml/documents.h"

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <memory>
#include <string>

namespace {

struct PrepareOptions {
    std::string library;
    std::string file;
    bool withPassword = false; // the printed monitor data keeps the password
};

// The password of the monitor data: the document's own, else DBGAUGE_PASSWORD, else
// PGPASSWORD (the client reads its password file itself).
std::string PasswordFor(const std::string &document) {
    std::string password = xmlhost::MonitorDataValue(document, "password");
    for (const char *name : {"DBGAUGE_PASSWORD", "PGPASSWORD"}) {
        const char *value = std::getenv(name);
        if (password.empty() && value != nullptr)
            password = value;
    }
    return password;
}

int RunPrepare(const PrepareOptions &options) {
    std::string picks, error;
    if (!xmlhost::ReadDocument(options.file, picks, error)) {
        std::fprintf(stderr, "prepare: %s\n", error.c_str());
        return host::kExitUsage;
    }
    host::MonitorLibrary library;
    host::XmlExports exports;
    if (!library.Load(options.library, error) || !exports.Bind(library, error)) {
        std::fprintf(stderr, "prepare: the monitor library cannot be used: %s\n", error.c_str());
        return 1;
    }
    host::MonitorSession session(library);
    if (session.Start(error) != 0) {
        std::fprintf(stderr, "prepare: InitMonitor failed: %s\n", error.c_str());
        return 1;
    }
    // The logon string of the document's monitor data is the host's logon for the call.
    picks = xmlhost::WithMonitorPassword(picks, PasswordFor(picks));
    char *logon = nullptr;
    exports.GetUserDataStr("", picks.c_str(), &logon);
    const std::string logonString = exports.Take(logon);
    char *counters = nullptr;
    char failure[1024] = "";
    const int result = exports.PrepareXmlCountersEx(logonString.c_str(), picks.c_str(), &counters,
                                                    0, failure, sizeof failure);
    const std::string text = exports.Take(result == 0 ? counters : nullptr);
    const LogonOptions fromDocument;
    const FailureReporter reporter("prepare", options.library, fromDocument);
    if (result != 0)
        return reporter.Report(failure);
    // Every counter is read once: one that names nothing the database has would only
    // fail at every sample of a run.
    std::vector<watch::WatchItem> items;
    if (!xmlhost::CounterItems(exports, text, "", items, error)) {
        std::fprintf(stderr, "prepare: %s\n", error.c_str());
        return host::kExitFailed;
    }
    for (const watch::WatchItem &item : items) {
        const std::string trial = watch::TryOnce(library, item);
        if (trial.empty())
            continue;
        return reporter.Report(trial, "counter \"" + item.name + "\" cannot be read: ");
    }
    session.Terminate();
    const std::string shown = options.withPassword ? text : xmlhost::WithMonitorPassword(text, "");
    std::printf("%s\n", shown.c_str());
    return 0;
}

} // namespace

void AddPrepareCommand(CLI::App &app) {
    auto options = std::make_shared<PrepareOptions>();
    CLI::App &command = AddVerb(
        app,
        {"prepare", "turn the measurements of a picks document into counters (XML)",
         {"dbgauge prepare picks.xml > counters.xml",
          "dbgauge watch --counters counters.xml --duration 10m"}},
        [options] { return RunPrepare(*options); });
    AddLibraryOption(command, options->library);
    command.add_option("file", options->file,
                       "the picks document: measurement elements and a collection document's "
                       "monitorData, or - for standard input")->option_text("FILE|-")
        ->required();
    command.add_flag("--with-password", options->withPassword,
                     "keep the password in the document's monitor data (left out otherwise)");
}
