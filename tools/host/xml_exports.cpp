/*
 * Binds the exports of the already loaded monitor library by name through dlsym, and holds its own
 * dlopen reference until destruction so the bound pointers stay valid; Take copies a string the
 * library returned and hands it back to the library's release function.
 */
#include "tools/host/xml_exports.h"

#include <dlfcn.h>

namespace host {

namespace {
// The slot gets the symbol cast to its own function type; on a miss it stays null and error names
// the export.
template <typename Fn> bool BindExport(void *handle, Fn &slot, const char *name, std::string &error) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (slot == nullptr)
        error = std::string("the monitor library does not export ") + name;
    return slot != nullptr;
}
} // namespace

XmlExports::~XmlExports() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool XmlExports::Bind(const MonitorLibrary &library, std::string &error) {
    // The library is loaded already: this takes one more reference to the same mapping.
    handle_ = dlopen(library.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle_ == nullptr) {
        error = "the monitor library is not loaded: " + library.path();
        return false;
    }
    // The && chain stops at the first missing export, so error names only that one.
    return BindExport(handle_, GetMeasurementsCollection, "GetMeasurementsCollection", error) &&
           BindExport(handle_, GetMeasurementsCollectionEx, "GetMeasurementsCollectionEx", error) &&
           BindExport(handle_, GetUserDataStr, "GetUserDataStr", error) &&
           BindExport(handle_, PrepareXmlCountersEx, "PrepareXmlCountersEx", error) &&
           BindExport(handle_, FreeMonitorStringAllocation, "FreeMonitorStringAllocation", error);
}

std::string XmlExports::Take(char *text) const {
    std::string copy = text != nullptr ? text : "";
    FreeMonitorStringAllocation(&text);
    return copy;
}

} // namespace host
