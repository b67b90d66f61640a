// The XML exports of a loaded libdbgauge.so, bound the way a controller binds them:
// dlsym on the library that MonitorLibrary loaded.
#pragma once

#include "include/dbgauge.h"
#include "tools/host/library.h"

#include <string>

namespace host {

class XmlExports {
public:
    XmlExports() = default;
    XmlExports(const XmlExports &) = delete;
    XmlExports &operator=(const XmlExports &) = delete;
    ~XmlExports();

    // Binds the XML exports (and FreeMonitorStringAllocation) of the library that library
    // has loaded; false with error set when one is missing.
    bool Bind(const MonitorLibrary &library, std::string &error);

    GetMeasurementsCollectionFn GetMeasurementsCollection = nullptr;
    GetMeasurementsCollectionExFn GetMeasurementsCollectionEx = nullptr;
    GetUserDataStrFn GetUserDataStr = nullptr;
    PrepareXmlCountersExFn PrepareXmlCountersEx = nullptr;
    FreeMonitorStringAllocationFn FreeMonitorStringAllocation = nullptr;

    // A string the library returned, taken over and released through
    // FreeMonitorStringAllocation; null gives "".
    std::string Take(char *text) const;

private:
    void *handle_ = nullptr;
};

} // namespace host
