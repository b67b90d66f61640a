// The small HTTP/1.1 server of `dbgauge serve`: one listening socket, one request per
// connection, answered in turn on the thread that runs Serve. GET (and HEAD) of /metrics
// answers with the exposition; any other path is 404, any other method 405. The answer
// closes the connection, and a client that sends nothing or reads nothing is dropped after
// a few seconds, so that no client can hold the scrapes of others for long. The exposition
// is OpenMetrics unless the request's Accept header asks for text/plain and not for
// OpenMetrics (the older Prometheus text format is then served).
#pragma once

#include "tools/metrics/exposition.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace metrics {

struct ListenAddress {
    std::string host; // "" for every address of the machine
    std::string port; // digits, 0 to 65535 (0: a free port the system picks)
};

// "HOST:PORT", "[IPV6]:PORT" or ":PORT" (every address); nothing with error set otherwise.
std::optional<ListenAddress> ParseListenAddress(const std::string &text, std::string &error);

// Gives the exposition in a format; called only for GET and HEAD of /metrics.
using ExpositionSource = std::function<std::string(ExpositionFormat)>;

// The format a request's head asks for with its Accept header.
ExpositionFormat RequestedFormat(std::string_view requestHead);

// The whole response to a request whose head (request line and header lines) is given.
std::string Response(std::string_view requestHead, const ExpositionSource &metrics);

class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; false with error set (the address cannot be resolved, is in use,
    // or is not the machine's).
    bool Listen(const ListenAddress &address, std::string &error);
    // "HOST:PORT" the socket is bound to (the port the system picked for port 0).
    std::string BoundAddress() const;
    // Answers requests until stop is true: it is looked at every 200 ms and whenever a
    // signal interrupts the wait.
    void Serve(const std::atomic<bool> &stop, const ExpositionSource &metrics);

private:
    void Answer(int connection, const ExpositionSource &metrics);

    int socket_ = -1;
};

} // namespace metrics
