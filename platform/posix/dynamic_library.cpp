// Dynamic loading on POSIX systems: dlopen under the "libNAME.so" form of a ".dll" name.
#include "platform/dynamic_library.h"

#include "platform/load_error.h"
#include "platform/paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// The C++ runtime's registration of a handler with the module it belongs to (the
// Itanium C++ ABI), and the handle of the module this code is linked into.
extern "C" int __cxa_atexit(void (*handler)(void *), void *argument, void *module);
extern "C" void *__dso_handle;

namespace platform {

namespace {
std::string MappedName(const char *name) {
    std::string mapped = name;
    const size_t length = mapped.size();
    if (length > 4 && strcasecmp(mapped.c_str() + length - 4, ".dll") == 0)
        mapped = "lib" + mapped.substr(0, length - 4) + ".so";
    return mapped;
}
} // namespace

const char *SharedObjectName(const char *name, char *buffer, unsigned size) {
    std::string mapped = MappedName(name);
    if (size == 0)
        return buffer;
    std::strncpy(buffer, mapped.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

LibraryHandle os_load_library(const char *name) {
    if (name == nullptr || *name == '\0') {
        SetLoadError("no library name given");
        return nullptr;
    }
    const std::string fileName = MappedName(name);
    std::string target = fileName;
    if (fileName.find('/') == std::string::npos) {
        // Our own directory first, so that an installation finds the client library it
        // was installed with before anything on the loader's path.
        std::string beside = ModuleDirectory() + "/" + fileName;
        if (access(beside.c_str(), F_OK) == 0)
            target = beside;
    }
    dlerror();
    void *handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        SetLoadError(reason ? reason : fileName + ": cannot be loaded");
    }
    return handle;
}

void *os_get_proc_address(LibraryHandle handle, const char *name) {
    if (handle == nullptr || name == nullptr)
        return nullptr;
    dlerror();
    return dlsym(handle, name);
}

void os_unload_library(LibraryHandle handle) {
    if (handle != nullptr)
        dlclose(handle);
}

void AtModuleEnd(void (*handler)(void *), void *argument) {
    __cxa_atexit(handler, argument, &__dso_handle);
}

} // namespace platform
