// The suite's lifecycle and browse cases: InitMonitor and TerminateMonitor in and out of
// order, the three objects with their counters, instances and descriptions from the
// server and the installed configuration, and a browse that the library runs through the
// host's standard-call callback.
#include "tests/windows/abi_suite.h"

#include <cstring>

namespace abi {

namespace {

// InitMonitor with a buffer that starts full, so that an untouched text shows.
int Init(const Library &library, Check &check, HostCallback callback = nullptr,
         uintptr_t hostValue = 0) {
    int flag = 0;
    // Prefilled so the empty-text check fails if InitMonitor never writes its buffer.
    char text[256] = "untouched";
    // callback and hostValue are passed straight through. Only the browse case supplies OnBrowse
    // and a pointer to its BrowseVisit.
    const int rc = library.initMonitor(0, 0, callback, hostValue, &flag, text, sizeof text);
    check.Equal(rc, 0, "InitMonitor's result");
    check.Equal(flag, 1, "InitMonitor's flag");
    check.Equal(text, "", "InitMonitor's text");
    // Returns the result even when the flag or text checks failed; callers act only on whether it
    // is 0.
    return rc;
}

// Logs in with the context's credentials and three empty trailing arguments, returning the
// library's result, where 0 means success.
int LogIn(const Context &context) {
    const Logon &logon = context.logon;
    return context.library.setLoginInfo(logon.user.c_str(), logon.password.c_str(),
                                        logon.server.c_str(), "", "", "");
}

void TerminateWithoutInit(const Context &context, Check &check) {
    // Passes only if no earlier case left the monitor initialized. Every case here ends with
    // terminateMonitor when its start succeeded.
    check.Equal(context.library.terminateMonitor(), -1, "TerminateMonitor before InitMonitor");
}

void InitTwiceTerminateTwice(const Context &context, Check &check) {
    const Library &library = context.library;
    Init(library, check);
    // The second InitMonitor ends the first state itself.
    Init(library, check);
    // One TerminateMonitor ends the single remaining state, so the second must return -1.
    check.Equal(library.terminateMonitor(), 0, "the first TerminateMonitor");
    check.Equal(library.terminateMonitor(), -1, "TerminateMonitor once terminated");
}

// The texts about the client's installation and the connection test's program name the
// files and the installation of Windows, not those of other systems.
void CatalogueSpeaksOfWindows(const Context &context, Check &check) {
    const Library &library = context.library;
    // The missing-installation text must name the registry key and must not mention the registry
    // variable.
    const std::string notInstalled = CatalogueText(library, -95021);
    check.Contains(notInstalled, "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORACLE", "the missing key's text");
    check.Lacks(notInstalled, "DBGAUGE_REGISTRY", "the missing key's text and the registry variable");
    const std::string notLoaded = CatalogueText(library, -95022);
    // Both client library names must appear in this order, and any ".so" substring anywhere fails
    // the check.
    check.Contains(notLoaded, "oci.dll, then ociw32.dll", "the client library's text");
    check.Contains(notLoaded, "beside dbgauge.dll", "the client library's text");
    check.Lacks(notLoaded, ".so", "the client library's text and shared objects");
    // The same catalogue entry is read twice, once for each check.
    check.Contains(CatalogueText(library, -95024), "pingdb.exe", "the unstarted child's text");
    check.Lacks(CatalogueText(library, -95024), "executable", "the unstarted child's text");
}

void ObjectsInOrderFoundCaseSensitively(const Context &context, Check &check) {
    const Library &library = context.library;
    if (Init(library, check) != 0)
        return;
    // Runs without a login; the objects themselves do not depend on the server.
    check.Equal(library.getNumberOfObjects(), 3, "the number of objects");
    const char *expected[] = {"V$SYSSTAT", "V$SESSTAT", "CUSTOM"};
    for (int i = 0; i < 3; ++i)
        check.Equal(TakeString(library, library.getObjectById(i)), expected[i],
                    "object " + std::to_string(i));
    // Indices past either end, 3 and -1, must both read back as <null>.
    check.Equal(TakeString(library, library.getObjectById(3)), "<null>", "object 3");
    check.Equal(TakeString(library, library.getObjectById(-1)), "<null>", "object -1");
    // A lowercase object name finds nothing: no counters, and counter 0 reads back as <null>.
    check.Equal(library.getNumberOfCounters("v$sysstat"), 0, "counters of v$sysstat");
    check.Equal(TakeString(library, library.getCounterById("v$sysstat", 0)), "<null>",
                "counter 0 of v$sysstat");
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

void CountersAndInstancesOfTheServer(const Context &context, Check &check) {
    const Library &library = context.library;
    if (Init(library, check) != 0)
        return;
    // Counters and instances come from the server, so they are read only after a successful login.
    if (check.Equal(LogIn(context), 0, "SetLoginInfo")) {
        const int counters = library.getNumberOfCounters("V$SYSSTAT");
        check.True(counters > 10, "V$SYSSTAT has " + std::to_string(counters) + " counters");
        // Stops at the first empty or <null> name, so one bad entry yields one failure rather than
        // one per remaining counter.
        for (int i = 0; i < counters; ++i) {
            const std::string name = TakeString(library, library.getCounterById("V$SYSSTAT", i));
            if (!check.True(name != "<null>" && !name.empty(),
                            "counter " + std::to_string(i) + " of V$SYSSTAT is " + name))
                break;
        }
        // The index equal to the count is the first one out of range.
        check.Equal(TakeString(library, library.getCounterById("V$SYSSTAT", counters)), "<null>",
                    "the counter after the last");
        check.True(library.getNumberOfInstances("V$SYSSTAT") >= 1, "V$SYSSTAT has an instance");
        check.Equal(library.getNumberOfInstances("CUSTOM"), 1, "instances of CUSTOM");
        // CUSTOM's single instance must be named by catalogue text -95006.
        check.Equal(TakeString(library, library.getInstanceById("CUSTOM", 0)),
                    CatalogueText(library, -95006), "the instance of CUSTOM");
    }
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

void DescriptionsAndTheFreedString(const Context &context, Check &check) {
    const Library &library = context.library;
    if (Init(library, check) != 0)
        return;
    // From the installed dat\monitors\dbgauge.cfg, found from the DLL's own directory.
    check.Equal(TakeString(library, library.getCounterDescription("user commits")),
                "Transactions committed in this database per second, without the monitor's own.",
                "the configured description");
    // An unknown counter falls back to catalogue text -95003.
    check.Equal(TakeString(library, library.getCounterDescription("no such counter")),
                CatalogueText(library, -95003), "the default description");
    // Kept as a raw pointer so it can be freed directly instead of through TakeString.
    char *text = library.getCounterDescription("user commits");
    // Takes the address so the library can set the caller's pointer to null after freeing.
    library.freeMonitorStringAllocation(&text);
    check.True(text == nullptr, "FreeMonitorStringAllocation empties the place it freed");
    library.freeMonitorStringAllocation(&text); // a null place is ignored
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

// What the browse callback saw and what it picked.
struct BrowseVisit {
    // The callback receives only a uintptr_t, so it reaches the library and logon through this
    // pointer.
    const Context *context = nullptr;
    int calls = 0;
    bool sawBuffer = false;
    // Both results are preset to 1, so a callback that never runs fails the checks for 0.
    int loginResult = 1;
    int addResult = 1;
    std::string counter, instance;
};

// Runs inside browseMonitor. It recovers the visit from hostValue, logs in, picks counter and
// instance 0 of V$SYSSTAT, and reports that pick through measurementAdded. browseMonitor is then
// expected to return the pick as its single record.
void DBG_STDCALL OnBrowse(char *buffer, uintptr_t hostValue) {
    auto *visit = reinterpret_cast<BrowseVisit *>(hostValue);
    ++visit->calls;
    visit->sawBuffer = buffer != nullptr;
    const Library &library = visit->context->library;
    visit->loginResult = LogIn(*visit->context);
    visit->counter = TakeString(library, library.getCounterById("V$SYSSTAT", 0));
    visit->instance = TakeString(library, library.getInstanceById("V$SYSSTAT", 0));
    visit->addResult = library.measurementAdded("V$SYSSTAT", visit->counter.c_str(),
                                                visit->instance.c_str());
}

void BrowseThroughTheHostCallback(const Context &context, Check &check) {
    const Library &library = context.library;
    BrowseVisit visit;
    visit.context = &context;
    // The visit lives on this function's stack and so outlives the browseMonitor call that uses
    // it.
    if (Init(library, check, &OnBrowse, reinterpret_cast<uintptr_t>(&visit)) != 0)
        return;
    const Logon &logon = context.logon;
    const std::string logonString = LogonString(logon.server, logon.user, logon.password);
    BrowseRecord *records = nullptr;
    // Preset to -1 so an unwritten count fails the check for exactly one record.
    int count = -1;
    // browseMonitor is given no size, so the buffer is sized generously and prefilled to show
    // whether it is written.
    char message[1100] = "untouched";
    const int rc = library.browseMonitor(0, logonString.c_str(), &records, &count, message);
    check.Equal(rc, 0, "BrowseMonitor's result");
    check.Equal(visit.calls, 1, "calls of the host callback");
    check.Equal(visit.loginResult, 0, "SetLoginInfo inside the callback");
    check.Equal(visit.addResult, 0, "MeasurementAdded inside the callback");
    check.Equal(message, "", "BrowseMonitor's message");
    if (check.Equal(count, 1, "browse records") && check.True(records != nullptr, "records")) {
        const BrowseRecord &record = records[0];
        const std::string value = record.valueString;
        // substr(1) drops the mode character. Counter 0 leads to statistic 0 in the statement.
        check.Equal(value.substr(1), "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0",
                    "the record's statement");
        // The mode character must agree with isRate: "2" for a rate, "1" otherwise.
        check.Equal(value.substr(0, 1), record.isRate ? "2" : "1", "the record's mode");
        check.Equal(record.three, 3, "the record's constant");
        check.Contains(record.presentationName, visit.counter, "the presentation name");
        check.True(std::strlen(record.logonString) > 0, "the record has a logon string");
    }
    // The records array is returned to the library as one block, through the same free call as
    // strings.
    if (records != nullptr) {
        char *block = reinterpret_cast<char *>(records);
        library.freeMonitorStringAllocation(&block);
    }
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

} // namespace

std::vector<Case> LifecycleCases() {
    return {
        {"lifecycle: TerminateMonitor without InitMonitor fails", TerminateWithoutInit},
        {"lifecycle: InitMonitor twice, then TerminateMonitor twice", InitTwiceTerminateTwice},
        {"lifecycle: the installed catalogue's texts name Windows files",
         CatalogueSpeaksOfWindows},
    };
}

std::vector<Case> BrowseCases() {
    return {
        {"browse: three objects in order, names compared case-sensitively",
         ObjectsInOrderFoundCaseSensitively},
        {"browse: counters and instances of the server", CountersAndInstancesOfTheServer},
        {"browse: descriptions from the installed configuration, strings freed",
         DescriptionsAndTheFreedString},
        {"browse: BrowseMonitor runs the host's standard-call callback and returns the pick",
         BrowseThroughTheHostCallback},
    };
}

} // namespace abi
