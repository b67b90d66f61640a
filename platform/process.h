// This process among others: random bits from the system, and whether the process that
// started this one is still there. posix/process.cpp and win32/process.cpp provide them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills size bytes at buffer from the system's random source without blocking. False,
// with buffer unspecified, when the source cannot give them.
bool SystemRandom(void *buffer, size_t size);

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
