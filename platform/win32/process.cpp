// platform/process.h on Windows: the system's preferred random generator, a handle to the
// parent process, found by its id in a snapshot of the processes and waited on, and the
// loader's own record of the process's end.
#include "platform/process.h"

#include <windows.h>
#include <bcrypt.h>
#include <tlhelp32.h>

namespace platform {

namespace {

// The id of the process that started this one, or 0 when it cannot be found.
DWORD ParentProcessId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

} // namespace

bool SystemRandom(void *buffer, size_t size) {
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool OtherThreadsEnded() {
    // The system's loader says whether the process is ending (rather than a DLL being
    // unloaded by FreeLibrary): it ends every other thread before the DLLs' handlers run.
    // The query is looked up, not linked: it is not in the import libraries.
    using ShutdownQuery = BOOLEAN(WINAPI *)();
    HMODULE loader = GetModuleHandleA("ntdll.dll");
    if (loader == nullptr)
        return false;
    const auto query = reinterpret_cast<ShutdownQuery>(
        reinterpret_cast<void (*)()>(GetProcAddress(loader, "RtlDllShutdownInProgress")));
    return query != nullptr && query() != 0;
}

// A process id may be reused once its process has ended, so the parent is held by a
// handle from the start.
ParentWatch::ParentWatch() : parent_(0) {
    const DWORD id = ParentProcessId();
    if (id != 0)
        parent_ = reinterpret_cast<intptr_t>(OpenProcess(SYNCHRONIZE, FALSE, id));
}

ParentWatch::~ParentWatch() {
    if (parent_ != 0)
        CloseHandle(reinterpret_cast<HANDLE>(parent_));
}

bool ParentWatch::ParentEnded() const {
    return parent_ != 0 &&
           WaitForSingleObject(reinterpret_cast<HANDLE>(parent_), 0) == WAIT_OBJECT_0;
}

} // namespace platform
