/*
 * Binds the browse entry points with dlsym on the handle that MonitorLibrary already holds,
 * stopping at the first export that is missing. It also copies strings the library returned and
 * hands them back to the library for release.
 */
#include "tools/host/browse_exports.h"

#include <dlfcn.h>

namespace host {

namespace {
// The slot is set even when dlsym finds nothing, so a missing export leaves it null and error
// names that symbol.
template <typename Fn> bool BindOne(void *handle, Fn &slot, const char *name, std::string &error) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (slot == nullptr)
        error = std::string("the monitor library does not export ") + name;
    return slot != nullptr;
}
} // namespace

bool BrowseExports::Bind(const MonitorLibrary &library, std::string &error) {
    // The handle of the library as loaded, not its path again: a relative path may mean
    // another file by now.
    void *handle = library.handle();
    if (handle == nullptr) {
        error = "the monitor library is not loaded: " + library.path();
        return false;
    }
    // && stops at the first missing export, so error names only that one; the slots bound before
    // it keep their values.
    return BindOne(handle, SetLoginInfo, "SetLoginInfo", error) &&
           BindOne(handle, MeasurementAdded, "MeasurementAdded", error) &&
           BindOne(handle, BrowseMonitor, "BrowseMonitor", error) &&
           BindOne(handle, GetNumberOfObjects, "GetNumberOfObjects", error) &&
           BindOne(handle, GetObjectById, "GetObjectById", error) &&
           BindOne(handle, GetNumberOfCounters, "GetNumberOfCounters", error) &&
           BindOne(handle, GetCounterById, "GetCounterById", error) &&
           BindOne(handle, GetNumberOfInstances, "GetNumberOfInstances", error) &&
           BindOne(handle, GetInstanceById, "GetInstanceById", error) &&
           BindOne(handle, GetCounterDescription, "GetCounterDescription", error) &&
           BindOne(handle, CancelAdd, "CancelAdd", error) &&
           BindOne(handle, SetMonitorRate, "SetMonitorRate", error) &&
           BindOne(handle, FreeMonitorStringAllocation, "FreeMonitorStringAllocation", error);
}

std::string BrowseExports::Take(char *text) const {
    // Copied before the release, because the text cannot be read after
    // FreeMonitorStringAllocation.
    std::string copy = text != nullptr ? text : "";
    FreeMonitorStringAllocation(&text);
    return copy;
}

} // namespace host
