// The ABI suite's shared parts: the DLL bound through the NAMEFn types of
// include/dbgauge.h, the throwaway server's logon, the shipped catalogue's texts, and the
// checks a case records its failures with. Cases live in the *_cases.cpp files, each
// handing its table to the runner in abi_suite.cpp.
#pragma once

#include "include/dbgauge.h"

#include <windows.h>

#include <string>
#include <vector>

namespace abi {

// Every export of dbgauge.dll, found by its plain name and called only through its type.
struct Library {
    HMODULE module = nullptr;
    std::string directory; // of the DLL, without the trailing separator
    InitMonitorFn initMonitor = nullptr;
    TerminateMonitorFn terminateMonitor = nullptr;
    SetLoginInfoFn setLoginInfo = nullptr;
    MeasurementAddedFn measurementAdded = nullptr;
    BrowseMonitorFn browseMonitor = nullptr;
    GetNumberOfObjectsFn getNumberOfObjects = nullptr;
    GetObjectByIdFn getObjectById = nullptr;
    GetNumberOfCountersFn getNumberOfCounters = nullptr;
    GetCounterByIdFn getCounterById = nullptr;
    GetNumberOfInstancesFn getNumberOfInstances = nullptr;
    GetInstanceByIdFn getInstanceById = nullptr;
    GetCounterDescriptionFn getCounterDescription = nullptr;
    CancelAddFn cancelAdd = nullptr;
    SetMonitorRateFn setMonitorRate = nullptr;
    FreeMonitorStringAllocationFn freeMonitorStringAllocation = nullptr;
    ActivateMeasurementFn activateMeasurement = nullptr;
    DeActivateMeasurementFn deActivateMeasurement = nullptr;
    GetNewDataFn getNewData = nullptr;
    GetMeasurementsCollectionFn getMeasurementsCollection = nullptr;
    GetMeasurementsCollectionExFn getMeasurementsCollectionEx = nullptr;
    GetUserDataStrFn getUserDataStr = nullptr;
    PrepareXmlCountersExFn prepareXmlCountersEx = nullptr;
    tss_init_monitorFn tssInitMonitor = nullptr;
    tss_terminate_monitorFn tssTerminateMonitor = nullptr;
    tss_get_browse_dataFn tssGetBrowseData = nullptr;
    tss_get_new_dataFn tssGetNewData = nullptr;
    tss_release_bufferFn tssReleaseBuffer = nullptr;
    TestMachineFn testMachine = nullptr;
};

// Loads the DLL at path and binds every export; on failure returns false with the reason.
bool LoadLibraryExports(const std::string &path, Library &library, std::string &error);

// The throwaway server's logon, from the environment that scripts/pg_start.sh describes.
struct Logon {
    std::string server, user, password;
};
bool ReadLogon(Logon &logon, std::string &error);

// The logon string the library reads: "KEY=LENGTH VALUE " for each of its six fields.
std::string LogonString(const std::string &server, const std::string &user,
                        const std::string &password);

// The text of message id in the installed catalogue (DLL directory\..\dat), with the
// catalogue's "\\" read as one backslash; empty when the catalogue lacks it.
std::string CatalogueText(const Library &library, int id);

// A case's record of what it found wrong. Each check returns whether it held, so that a
// case can stop where going on would only repeat the fault.
class Check {
public:
    bool True(bool condition, const std::string &what);
    bool Equal(long long actual, long long expected, const std::string &what);
    bool Equal(const std::string &actual, const std::string &expected, const std::string &what);
    bool Contains(const std::string &text, const std::string &part, const std::string &what);
    bool Lacks(const std::string &text, const std::string &part, const std::string &what);

    const std::vector<std::string> &failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

// A text the library handed out, or "<null>"; the block is released as its function says.
std::string TakeString(const Library &library, char *text);

struct Context {
    const Library &library;
    const Logon &logon;
};

struct Case {
    const char *name;
    void (*run)(const Context &context, Check &check);
};

// The tables of the case files, run in this order.
std::vector<Case> LifecycleCases();
std::vector<Case> BrowseCases();
std::vector<Case> SamplingCases();
std::vector<Case> DocumentCases();
std::vector<Case> ConnectionTestCases();
std::vector<Case> ExceptionCases();
std::vector<Case> ClientCancelCases();

} // namespace abi
