// The running executable and the loaded file that holds this code, found through
// /proc and the dynamic loader.
#include "platform/paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

namespace {

// Absolute path of the loaded file that holds this code, recorded once. A library that
// the host loaded by a relative name is known to the loader by that name only, and the
// name means something only from the working directory of the moment it was loaded:
// the host may change directory afterwards. So the path is resolved while the library
// is being loaded (the constructor below), before any host code runs again. It lives in
// a plain array: nothing to destroy when the library is unloaded.
std::once_flag modulePathOnce;
char modulePath[PATH_MAX];

void RecordModulePath() {
    static const int anchor = 0;
    Dl_info info{};
    link_map *map = nullptr;
    std::string file;
    if (dladdr1(&anchor, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        file = map->l_name;
    // The main executable has no name of its own in the loader's list (dladdr would
    // report its invocation name): /proc/self/exe names it exactly.
    if (file.empty())
        file = ExecutablePath();
    if (file.empty())
        return;
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved) != nullptr) {
        file = resolved;
    } else if (file.front() != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return;
        file = NormalizePath(std::string(cwd) + "/" + file);
    }
    if (file.size() < sizeof modulePath)
        std::memcpy(modulePath, file.c_str(), file.size() + 1);
}

// Runs while the library is being loaded, ahead of the library's other load-time code.
__attribute__((constructor(101))) void RecordModulePathAtLoad() {
    std::call_once(modulePathOnce, RecordModulePath);
}

} // namespace

std::string ModulePath() {
    std::call_once(modulePathOnce, RecordModulePath);
    return modulePath;
}

std::string ProgramFileName(std::string_view name) { return std::string(name); }

} // namespace platform
