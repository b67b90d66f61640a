// A descriptor that another thread makes readable to end a wait in poll: the way one
// thread interrupts another thread's exchange with the server.
#pragma once

namespace pgoci {

class Wakeup {
public:
    // Throws std::system_error when no descriptor can be had.
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    // Poll this for POLLIN.
    int fd() const { return fd_; }
    // Makes fd() readable; safe from any thread.
    void signal();
    // Makes fd() unreadable again.
    void clear();

private:
    int fd_;
};

} // namespace pgoci
