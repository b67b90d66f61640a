#include "wakeup.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace pgoci {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Wakeup::~Wakeup() { close(fd_); }

void Wakeup::signal() {
    uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and that is readable already.
    ssize_t written = write(fd_, &one, sizeof one);
    (void)written;
}

void Wakeup::clear() {
    uint64_t count;
    ssize_t got = read(fd_, &count, sizeof count);
    (void)got;
}

} // namespace pgoci
