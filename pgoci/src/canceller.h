// Sends a connection's cancel requests to the server. libpq's PQcancel waits until the
// server has read the request and closed the socket, which a stopped or unreachable server
// never does; so each request runs on a thread of its own and the caller waits for it
// only as long as it chooses. One request per connection is on its way at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "libpq_handles.h"

namespace pgoci {

class Canceller {
public:
    Canceller() = default;
    // Waits a moment for a request still on its way. One that the server does not answer
    // even then is left to finish by itself, and the client library is then kept loaded
    // for the rest of the process, so that its thread never returns into unmapped code.
    ~Canceller();
    Canceller(const Canceller &) = delete;
    Canceller &operator=(const Canceller &) = delete;

    // Sends a cancel request with cancel (nothing when it is null or an earlier request is
    // still on its way) and waits up to wait for the server to take it. Thread-safe.
    void request(CancelHandle cancel, std::chrono::milliseconds wait);

private:
    struct Flight {
        std::mutex mutex;
        std::condition_variable landed;
        bool done = false;
        bool await(std::chrono::milliseconds wait);
    };

    std::mutex mutex_;
    std::thread worker_;
    std::shared_ptr<Flight> flight_;
};

} // namespace pgoci
