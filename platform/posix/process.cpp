// platform/process.h on POSIX systems: getrandom, and the parent process id, which changes
// when the parent ends.
#include "platform/process.h"

#include <sys/random.h>
#include <unistd.h>

namespace platform {

bool SystemRandom(void *buffer, size_t size) {
    return getrandom(buffer, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
}

bool OtherThreadsEnded() { return false; }

ParentWatch::ParentWatch() : parent_(getppid()) {}

ParentWatch::~ParentWatch() = default;

bool ParentWatch::ParentEnded() const { return getppid() != static_cast<pid_t>(parent_); }

} // namespace platform
