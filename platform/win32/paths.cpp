// The running executable and the module that holds this code on Windows: the loader's
// file names, written with '/' separators as the rest of platform/paths.h expects
// (Windows takes either separator).
#include "platform/paths.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// The file name of module (the executable when null), or empty when it cannot be read.
std::string ModuleFileName(HMODULE module) {
    std::string name(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace

std::string ExecutablePath() { return ModuleFileName(nullptr); }

// The loader keeps every module's full path, so nothing needs recording at load time.
std::string ModulePath() {
    HMODULE self = nullptr;
    static const int anchor = 0;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&anchor), &self))
        return {};
    return ModuleFileName(self);
}

std::string ProgramFileName(std::string_view name) { return std::string(name) + ".exe"; }

} // namespace platform
