/*
 * Opens the monitor library with dlopen and binds five exports into the public function-pointer
 * slots. Load either leaves all five bound or unloads and clears them. Unload closes the handle
 * and then clears, Release only clears, and the destructor unloads.
 */
#include "tools/host/library.h"

#include "platform/paths.h"

#include <dlfcn.h>

namespace host {

MonitorLibrary::~MonitorLibrary() { Unload(); }

// dlsym gives null for a missing export, which leaves the slot null and makes the error name the
// path and the symbol.
template <typename Fn> bool MonitorLibrary::Bind(Fn &slot, const char *name, std::string &error) {
    slot = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (slot == nullptr) {
        error = path_ + " does not export " + name;
        return false;
    }
    return true;
}

bool MonitorLibrary::Load(const std::string &path, std::string &error) {
    // Unloading first keeps a repeated Load from holding the previous handle, and path_ is set
    // before dlopen so that Bind's error can name it.
    Unload();
    path_ = path;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *reason = dlerror();
        error = reason ? reason : ("cannot load " + path);
        return false;
    }
    // The chain stops at the first missing export; Unload then closes the handle and nulls the
    // slots already bound.
    if (!Bind(InitMonitor, "InitMonitor", error) ||
        !Bind(TerminateMonitor, "TerminateMonitor", error) ||
        !Bind(ActivateMeasurement, "ActivateMeasurement", error) ||
        !Bind(DeActivateMeasurement, "DeActivateMeasurement", error) ||
        !Bind(GetNewData, "GetNewData", error)) {
        Unload();
        return false;
    }
    return true;
}

void MonitorLibrary::Unload() {
    if (handle_ != nullptr)
        dlclose(handle_);
    Release();
}

void MonitorLibrary::Release() {
    handle_ = nullptr;
    InitMonitor = nullptr;
    TerminateMonitor = nullptr;
    ActivateMeasurement = nullptr;
    DeActivateMeasurement = nullptr;
    GetNewData = nullptr;
}

std::string DefaultLibraryPath() {
    return platform::JoinPath(platform::DirectoryOf(platform::ExecutablePath()),
                              "../lib/libdbgauge.so");
}

} // namespace host
