// Dynamic loading on Windows: LoadLibraryA under the name as given, the directory of the
// module that holds this code searched first.
#include "platform/dynamic_library.h"

#include "platform/load_error.h"
#include "platform/paths.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::string SystemMessage(DWORD code) {
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

bool HasDirectory(const std::string &name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

// The handlers of AtModuleEnd, newest first. Each registration adds one atexit handler,
// which in a DLL runs when the DLL is unloaded; they run newest first, so each takes the
// newest entry.
struct EndHandler {
    void (*handler)(void *);
    void *argument;
    EndHandler *next;
};
std::mutex endHandlersMutex;
EndHandler *endHandlers = nullptr;

void RunNewestEndHandler() {
    EndHandler *entry;
    {
        std::lock_guard lock(endHandlersMutex);
        entry = endHandlers;
        if (entry == nullptr)
            return;
        endHandlers = entry->next;
    }
    entry->handler(entry->argument);
    delete entry;
}
} // namespace

const char *SharedObjectName(const char *name, char *buffer, unsigned size) {
    if (size == 0)
        return buffer;
    std::strncpy(buffer, name, size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

LibraryHandle os_load_library(const char *name) {
    if (name == nullptr || *name == '\0') {
        SetLoadError("no library name given");
        return nullptr;
    }
    std::string target = name;
    if (!HasDirectory(target)) {
        // Our own directory first, so that an installation finds the client library it
        // was installed with before anything on the search path.
        const std::string beside = ModuleDirectory() + "/" + target;
        if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
            target = beside;
    }
    std::replace(target.begin(), target.end(), '/', '\\');
    HMODULE module = LoadLibraryExA(target.c_str(), nullptr,
                                    HasDirectory(target) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (module == nullptr)
        SetLoadError(std::string(name) + ": " + SystemMessage(GetLastError()));
    return reinterpret_cast<LibraryHandle>(module);
}

void *os_get_proc_address(LibraryHandle handle, const char *name) {
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void os_unload_library(LibraryHandle handle) {
    if (handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle));
}

void AtModuleEnd(void (*handler)(void *), void *argument) {
    auto *entry = new EndHandler{handler, argument, nullptr};
    {
        std::lock_guard lock(endHandlersMutex);
        entry->next = endHandlers;
        endHandlers = entry;
    }
    std::atexit(RunNewestEndHandler);
}

} // namespace platform
