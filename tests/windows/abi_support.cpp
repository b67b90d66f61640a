// The ABI suite's shared parts (abi_suite.h): binding the DLL's exports, the server's
// logon, the installed catalogue's texts and the checks of a case.
#include "tests/windows/abi_suite.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace abi {

namespace {

// Binds one export by its plain name to its NAMEFn type; adds the name to missing when the
// DLL does not export it.
template <typename Function>
void Bind(HMODULE module, const char *name, Function &function, std::string &missing) {
    // GetProcAddress gives a FARPROC; passing it through the generic void (*)() before casting to
    // the NAMEFn type is the usual way to convert between unrelated function pointer types without
    // GCC's cast-function-type warning.
    function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    // Names accumulate comma-separated, as "CancelAdd, TestMachine".
    if (function == nullptr)
        missing += std::string(missing.empty() ? "" : ", ") + name;
}

// Brackets make empty or space-padded values visible in failure texts, as "[]" for an empty
// string.
std::string Quoted(const std::string &text) { return "[" + text + "]"; }

} // namespace

bool LoadLibraryExports(const std::string &path, Library &library, std::string &error) {
    library.module = LoadLibraryA(path.c_str());
    if (library.module == nullptr) {
        // GetLastError is read first, before any other call can replace it.
        error = "cannot load " + path + " (system error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Either separator ends the directory: "C:\x\dbgauge.dll" gives "C:\x", and a bare
    // "dbgauge.dll" gives "."; CatalogueText and the location of oci.dll build on it.
    const size_t separator = path.find_last_of("\\/");
    library.directory = separator == std::string::npos ? "." : path.substr(0, separator);
    const HMODULE m = library.module;
    std::string missing;
    // Each Bind runs even after a miss, so the error names every absent export at once.
    Bind(m, "InitMonitor", library.initMonitor, missing);
    Bind(m, "TerminateMonitor", library.terminateMonitor, missing);
    Bind(m, "SetLoginInfo", library.setLoginInfo, missing);
    Bind(m, "MeasurementAdded", library.measurementAdded, missing);
    Bind(m, "BrowseMonitor", library.browseMonitor, missing);
    Bind(m, "GetNumberOfObjects", library.getNumberOfObjects, missing);
    Bind(m, "GetObjectById", library.getObjectById, missing);
    Bind(m, "GetNumberOfCounters", library.getNumberOfCounters, missing);
    Bind(m, "GetCounterById", library.getCounterById, missing);
    Bind(m, "GetNumberOfInstances", library.getNumberOfInstances, missing);
    Bind(m, "GetInstanceById", library.getInstanceById, missing);
    Bind(m, "GetCounterDescription", library.getCounterDescription, missing);
    Bind(m, "CancelAdd", library.cancelAdd, missing);
    Bind(m, "SetMonitorRate", library.setMonitorRate, missing);
    Bind(m, "FreeMonitorStringAllocation", library.freeMonitorStringAllocation, missing);
    Bind(m, "ActivateMeasurement", library.activateMeasurement, missing);
    Bind(m, "DeActivateMeasurement", library.deActivateMeasurement, missing);
    Bind(m, "GetNewData", library.getNewData, missing);
    Bind(m, "GetMeasurementsCollection", library.getMeasurementsCollection, missing);
    Bind(m, "GetMeasurementsCollectionEx", library.getMeasurementsCollectionEx, missing);
    Bind(m, "GetUserDataStr", library.getUserDataStr, missing);
    Bind(m, "PrepareXmlCountersEx", library.prepareXmlCountersEx, missing);
    Bind(m, "tss_init_monitor", library.tssInitMonitor, missing);
    Bind(m, "tss_terminate_monitor", library.tssTerminateMonitor, missing);
    Bind(m, "tss_get_browse_data", library.tssGetBrowseData, missing);
    Bind(m, "tss_get_new_data", library.tssGetNewData, missing);
    Bind(m, "tss_release_buffer", library.tssReleaseBuffer, missing);
    Bind(m, "TestMachine", library.testMachine, missing);
    if (!missing.empty()) {
        error = path + " does not export " + missing;
        return false;
    }
    return true;
}

bool ReadLogon(Logon &logon, std::string &error) {
    // Each entry holds a reference to its Logon member, so the loop fills logon in place.
    const struct {
        const char *name;
        std::string &value;
    } fields[] = {{"DBGAUGE_PG_CONNECT", logon.server},
                  {"DBGAUGE_PG_MONITOR_USER", logon.user},
                  {"DBGAUGE_PG_MONITOR_PASSWORD", logon.password}};
    for (const auto &field : fields) {
        const char *value = std::getenv(field.name);
        // An empty value counts as unset; returning at the first such variable can leave earlier
        // members already filled.
        if (value == nullptr || *value == '\0') {
            error = std::string(field.name) + " is not set (see scripts/pg_start.sh)";
            return false;
        }
        field.value = value;
    }
    return true;
}

std::string LogonString(const std::string &server, const std::string &user,
                        const std::string &password) {
    std::string text;
    const std::pair<const char *, const std::string *> fields[] = {
        {"srvname=", &server}, {"usrname=", &user}, {"passwd=", &password}};
    for (const auto &[key, value] : fields)
        text += key + std::to_string(value->size()) + " " + *value + " ";
    // The three extra fields are always empty, each written as length 0, its space, the empty
    // value and its space.
    return text + "LogonExtra1=0  LogonExtra2=0  LogonExtra3=0  ";
}

std::string CatalogueText(const Library &library, int id) {
    // A file that will not open makes the first getline fail, so the result is empty, the same as
    // for a missing id.
    std::ifstream in(library.directory + "\\..\\dat\\pt_mon_dbgauge_msgs.msg");
    // The tab keeps id 12 from matching a line for id 123.
    const std::string key = std::to_string(id) + "\t";
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a CRLF line so that it does not end the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(key, 0) != 0)
            continue;
        std::string text = line.substr(key.size());
        // Erasing the first of each pair and stepping past the kept one turns four backslashes
        // into two, not one.
        for (size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at)
            text.erase(at, 1);
        return text;
    }
    return "";
}

bool Check::True(bool condition, const std::string &what) {
    // Returning the condition lets a case stop at a failed check, as LoadClient's chain of binds
    // does.
    if (!condition)
        failures_.push_back(what);
    return condition;
}

bool Check::Equal(long long actual, long long expected, const std::string &what) {
    // The failure reads, for example, "rc: -1, expected 0".
    return True(actual == expected, what + ": " + std::to_string(actual) + ", expected " +
                                        std::to_string(expected));
}

bool Check::Equal(const std::string &actual, const std::string &expected,
                  const std::string &what) {
    return True(actual == expected, what + ": " + Quoted(actual) + ", expected " + Quoted(expected));
}

bool Check::Contains(const std::string &text, const std::string &part, const std::string &what) {
    return True(text.find(part) != std::string::npos,
                what + ": " + Quoted(text) + " lacks " + Quoted(part));
}

bool Check::Lacks(const std::string &text, const std::string &part, const std::string &what) {
    // The part is not shown: it may be a password.
    return True(text.find(part) == std::string::npos, what + ": the text holds it");
}

std::string TakeString(const Library &library, char *text) {
    // A null text gives "<null>", which a failure message shows apart from an empty text.
    if (text == nullptr)
        return "<null>";
    // The copy is made before the block goes back to the library, which takes the pointer's
    // address.
    std::string copy = text;
    library.freeMonitorStringAllocation(&text);
    return copy;
}

} // namespace abi
