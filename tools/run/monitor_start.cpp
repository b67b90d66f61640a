// The start that watch and serve share.
#include "tools/run/monitor_start.h"

#include "oracle/logon_string.h"
#include "tools/xml/documents.h"

#include <cstdio>

// The steps run in order: load the library, resolve the logon, build the logon string, start the
// session, then read the counters document. A failure prints its text and returns a status,
// leaving start partly built for its destructor to undo.
int StartRun(const RunRequest &request, const FailureReporter &reporter, RunStart &start) {
    std::string error;
    if (!start.library.Load(request.options->library, error)) {
        std::fprintf(stderr, "%s: the monitor library cannot be loaded: %s\n", request.verb,
                     error.c_str());
        return request.failedStatus;
    }
    // A nonzero status from ResolveLogon is returned as it is, with the text printed by the
    // reporter.
    if (const int status = ResolveLogon(request.options->logon, start.library, reporter, start.resolved))
        return status;
    const Logon &resolved = start.resolved;
    start.logonString = LogonStringOf(resolved.user, resolved.server, resolved.password);
    // Only the --measure items get the run's logon string here. The counters document's items are
    // appended after this loop.
    start.items = request.measures;
    for (auto &item : start.items)
        item.logonString = start.logonString;
    start.work.logon = {resolved.server, resolved.user, resolved.password};
    // The address of start.work is passed as an integer host value, which is why RunStart must
    // never be moved.
    if (start.session.Start(error, browse::HostCallback,
                            reinterpret_cast<uintptr_t>(&start.work)) != 0) {
        std::fprintf(stderr, "%s: InitMonitor failed: %s\n", request.verb, error.c_str());
        return request.failedStatus;
    }
    start.shownServer = resolved.server;
    start.shownUser = resolved.user;
    if (request.options->counters.empty())
        return 0;
    std::string server, user;
    if (!xmlhost::CounterItemsOfFile(start.library, request.options->counters, resolved.password,
                                     start.items, server, user, error)) {
        std::fprintf(stderr, "%s: %s\n", request.verb, error.c_str());
        return request.failedStatus;
    }
    // The document's server and user are shown only when the command line gave neither.
    if (start.shownServer.empty() && start.shownUser.empty()) {
        start.shownServer = server;
        start.shownUser = user;
    }
    return 0;
}
