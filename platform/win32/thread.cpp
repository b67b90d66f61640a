// platform::Thread on Windows: a thread of the system that holds a reference to the
// module this code is linked into while it runs and gives it up as its last act
// (FreeLibraryAndExitThread). A host that unloads the DLL while the thread runs then only
// drops its own reference: the code stays mapped until the thread has ended, and no
// thread is waited for under the loader's lock.
#include "platform/sync.h"

#include <windows.h>

#include <system_error>

namespace platform {

struct ThreadState {
    HANDLE handle = nullptr;
    DWORD id = 0;
};

namespace {

// What the new thread owns: its body and the reference to the module.
struct ThreadStart {
    std::function<void()> body;
    HMODULE module;
};

HMODULE HoldThisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&HoldThisModule), &module))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "the module cannot be held for a thread");
    return module;
}

DWORD WINAPI RunThread(void *argument) {
    HMODULE module;
    {
        std::unique_ptr<ThreadStart> start(static_cast<ThreadStart *>(argument));
        module = start->module;
        try {
            start->body();
        } catch (...) {
        }
    }
    // Nothing of this module runs after the reference is given up.
    FreeLibraryAndExitThread(module, 0);
}

} // namespace

Thread::Thread() = default;

Thread::Thread(std::function<void()> body) : state_(std::make_unique<ThreadState>()) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body), HoldThisModule()});
    state_->handle = CreateThread(nullptr, 0, &RunThread, start.get(), 0, &state_->id);
    if (state_->handle == nullptr) {
        const DWORD error = GetLastError();
        FreeLibrary(start->module);
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                "a thread cannot be started");
    }
    start.release();
}

// A thread whose own code destroys it (the process ends from inside it) cannot wait for
// itself: it is let go.
Thread::~Thread() {
    if (!joinable())
        return;
    if (isCurrent()) {
        CloseHandle(state_->handle);
        return;
    }
    join();
}

bool Thread::joinable() const { return state_ && state_->handle != nullptr; }

bool Thread::isCurrent() const { return joinable() && GetCurrentThreadId() == state_->id; }

bool Thread::waitForExit(long timeoutMs) {
    if (!joinable())
        return true;
    const DWORD wait = static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs);
    return WaitForSingleObject(state_->handle, wait) == WAIT_OBJECT_0;
}

void Thread::join() {
    if (!joinable() || isCurrent())
        return;
    WaitForSingleObject(state_->handle, INFINITE);
    CloseHandle(state_->handle);
    state_->handle = nullptr;
}

} // namespace platform
