// The POSIX wait of Wakeup: poll on the socket and on an eventfd that signal() makes
// readable.
#include "wakeup.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pgoci {

namespace {
int descriptorOf(void *handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }
} // namespace

Wakeup::Wakeup() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    handle_ = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
}

Wakeup::~Wakeup() { close(descriptorOf(handle_)); }

Wakeup::Outcome Wakeup::wait(int socket, unsigned interest, int timeoutMs) {
    short events = 0;
    if (interest & kReadable) events |= POLLIN;
    if (interest & kWritable) events |= POLLOUT;
    pollfd fds[2] = {{socket, events, 0}, {descriptorOf(handle_), POLLIN, 0}};
    int ready = poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0 && errno == EINTR) return Outcome::Idle;
    if (fds[1].revents) return Outcome::Woken;
    return ready != 0 ? Outcome::Ready : Outcome::Idle;
}

void Wakeup::signal() {
    uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and that is readable already.
    ssize_t written = write(descriptorOf(handle_), &one, sizeof one);
    (void)written;
}

void Wakeup::clear() {
    uint64_t count;
    ssize_t got = read(descriptorOf(handle_), &count, sizeof count);
    (void)got;
}

} // namespace pgoci
