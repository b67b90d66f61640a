// The browse exports of a loaded libdbgauge.so, bound the way a controller binds them:
// dlsym on the library that MonitorLibrary loaded.
#pragma once

#include "include/dbgauge.h"
#include "tools/host/library.h"

#include <string>

namespace host {

class BrowseExports {
public:
    BrowseExports() = default;
    BrowseExports(const BrowseExports &) = delete;
    BrowseExports &operator=(const BrowseExports &) = delete;

    // Binds every browse export of the library that library has loaded; false with error
    // set when one is missing. The entry points stay valid while library keeps it loaded.
    bool Bind(const MonitorLibrary &library, std::string &error);

    SetLoginInfoFn SetLoginInfo = nullptr;
    MeasurementAddedFn MeasurementAdded = nullptr;
    BrowseMonitorFn BrowseMonitor = nullptr;
    GetNumberOfObjectsFn GetNumberOfObjects = nullptr;
    GetObjectByIdFn GetObjectById = nullptr;
    GetNumberOfCountersFn GetNumberOfCounters = nullptr;
    GetCounterByIdFn GetCounterById = nullptr;
    GetNumberOfInstancesFn GetNumberOfInstances = nullptr;
    GetInstanceByIdFn GetInstanceById = nullptr;
    GetCounterDescriptionFn GetCounterDescription = nullptr;
    CancelAddFn CancelAdd = nullptr;
    SetMonitorRateFn SetMonitorRate = nullptr;
    FreeMonitorStringAllocationFn FreeMonitorStringAllocation = nullptr;

    // A string the library returned, taken over and released through
    // FreeMonitorStringAllocation; null gives "".
    std::string Take(char *text) const;
};

} // namespace host
