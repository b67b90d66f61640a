// This process among others: random bits from the system, whether the process that
// started this one is still there, and whether this one is ending with its other threads
// already gone. posix/process.cpp and win32/process.cpp provide them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills size bytes at buffer from the system's random source without blocking. False,
// with buffer unspecified, when the source cannot give them.
bool SystemRandom(void *buffer, size_t size);

// True while this process ends after the system has ended every thread but the calling
// one without letting them finish (Windows: once the process has begun to end, the
// handlers of a DLL's end run after that). Whatever those threads held stays held, so
// nothing may then wait for another thread or for a lock. Always false on POSIX systems,
// where the handlers of the end of the process run while the other threads still run.
bool OtherThreadsEnded();

// The process that started this one, as it was when the watch was made.
class ParentWatch {
public:
    ParentWatch();
    ~ParentWatch();
    ParentWatch(const ParentWatch &) = delete;
    ParentWatch &operator=(const ParentWatch &) = delete;

    // True once that process has ended (on POSIX systems: this one was handed to
    // another parent). A parent that could not be watched never counts as ended.
    bool ParentEnded() const;

private:
    // The parent's process id on POSIX systems, a handle to the parent on Windows.
    intptr_t parent_;
};

} // namespace platform
