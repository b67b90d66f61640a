// A wait for a socket that another thread can end: the way one thread interrupts another
// thread's exchange with the server. wakeup.cpp waits with poll and an eventfd,
// win32/wakeup.cpp with socket events and an event object.
#pragma once

namespace pgoci {

class Wakeup {
public:
    // What a wait is for, combined with |.
    enum Interest : unsigned { kReadable = 1, kWritable = 2 };
    // Ready: the socket is ready (or has failed: libpq then reports it). Woken: signal()
    // was called. Idle: the time ran out, or the system ended the wait early; the caller
    // looks at its own deadline and waits again.
    enum class Outcome { Ready, Woken, Idle };

    // Throws std::system_error when the system gives nothing to wait on.
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    // Waits at most timeoutMs (negative: without a limit) until socket is ready for
    // interest or signal() is called. A signal that came before the wait ends it at once.
    Outcome wait(int socket, unsigned interest, int timeoutMs);
    // Ends the current and every later wait until clear(); safe from any thread.
    void signal();
    // Lets waits last again.
    void clear();

private:
    // The eventfd on POSIX systems, the event object's handle on Windows.
    void *handle_;
};

} // namespace pgoci
