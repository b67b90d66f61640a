// The Windows wait of Wakeup: the socket's network events and a manual-reset event object
// that signal() sets, waited for together.
#include "../wakeup.h"

#include <winsock2.h>
#include <windows.h>

#include <system_error>

namespace pgoci {

namespace {

// Whether the socket is ready now. Socket events only report what happens after they are
// selected (a socket that could already be written to raises no write event), so the
// present state is asked first.
bool readyNow(SOCKET socket, unsigned interest) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (interest & Wakeup::kReadable) FD_SET(socket, &readable);
    if (interest & Wakeup::kWritable) FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval now{0, 0};
    // A failed select counts as ready: libpq reports the socket's failure.
    return select(0, &readable, &writable, &failed, &now) != 0;
}

} // namespace

Wakeup::Wakeup() {
    handle_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (handle_ == nullptr)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateEvent");
}

Wakeup::~Wakeup() { CloseHandle(handle_); }

Wakeup::Outcome Wakeup::wait(int socket, unsigned interest, int timeoutMs) {
    if (WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) return Outcome::Woken;
    const SOCKET s = static_cast<SOCKET>(socket);
    if (readyNow(s, interest)) return Outcome::Ready;
    WSAEVENT network = WSACreateEvent();
    if (network == WSA_INVALID_EVENT) return Outcome::Ready;
    long events = FD_CLOSE;
    if (interest & kReadable) events |= FD_READ | FD_ACCEPT;
    if (interest & kWritable) events |= FD_WRITE | FD_CONNECT;
    Outcome outcome = Outcome::Ready;
    if (WSAEventSelect(s, network, events) == 0) {
        // The state may have changed between the look above and the selection.
        if (!readyNow(s, interest)) {
            HANDLE both[2] = {handle_, network};
            DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
            DWORD which = WaitForMultipleObjects(2, both, FALSE, limit);
            if (which == WAIT_OBJECT_0) outcome = Outcome::Woken;
            else if (which == WAIT_TIMEOUT) outcome = Outcome::Idle;
        }
        // The socket is left without event selection: libpq keeps it non-blocking itself.
        WSAEventSelect(s, nullptr, 0);
    }
    WSACloseEvent(network);
    return outcome;
}

void Wakeup::signal() { SetEvent(handle_); }

void Wakeup::clear() { ResetEvent(handle_); }

} // namespace pgoci
