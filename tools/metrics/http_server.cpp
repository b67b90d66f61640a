/*
 * Parses the --listen text, binds one listening socket and answers one request per accepted
 * connection: Serve polls the socket and hands each connection to Answer, which reads the head
 * under socket timeouts, has Response build the whole reply through RequestedFormat and the
 * exposition source, sends it and half-closes. While socket_ is -1, BoundAddress gives "" and
 * Serve only waits for stop.
 */
#include "tools/metrics/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace metrics {

namespace {

// Checked before each read, so a head whose blank line arrives in the next read is accepted up to
// one buffer (2048 bytes) past this.
constexpr size_t kMaxRequestHead = 8192;
// A recv or send that waits this long fails, which ends the connection's answer.
constexpr int kClientSeconds = 3;

// extraHeaders must end in its own CRLF, as "Allow: GET, HEAD\r\n" does.
std::string StatusResponse(const char *status, const std::string &text,
                           const std::string &extraHeaders = "") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain; charset=utf-8\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

// Empty is not all digits, so ":" alone is refused for lack of a port.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void SetTimeouts(int fd) {
    timeval limit{kClientSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

} // namespace

// Lowers the head so the header name and media types match in any case, and looks only at lines
// after a CRLF, never the request line. Any Accept line naming text/plain but not openmetrics-text
// picks the older format: "Accept: text/plain; version=0.0.4" gives PrometheusText, while "Accept:
// application/openmetrics-text, text/plain" and a head without Accept give OpenMetrics.
ExpositionFormat RequestedFormat(std::string_view requestHead) {
    const std::string head = Lowered(requestHead);
    for (size_t line = head.find("\r\n"); line != std::string::npos;
         line = head.find("\r\n", line + 2)) {
        if (head.compare(line + 2, 7, "accept:") != 0)
            continue;
        // The value runs from after "accept:" to the next CRLF, its leading space kept; with no
        // CRLF after it, npos makes substr take the rest.
        const std::string accept = head.substr(line + 9, head.find("\r\n", line + 2) - line - 9);
        if (accept.find("application/openmetrics-text") == std::string::npos &&
            accept.find("text/plain") != std::string::npos)
            return ExpositionFormat::PrometheusText;
    }
    return ExpositionFormat::OpenMetrics;
}

// Splits at the last colon, so "[::1]:9187" gives host "[::1]", stripped to "::1", and port
// "9187", and ":9187" gives an empty host. An unbracketed host still holding a colon, as
// "::1:9187" leaves "::1", is refused.
std::optional<ListenAddress> ParseListenAddress(const std::string &text, std::string &error) {
    const std::string expected = "--listen needs ADDRESS:PORT (127.0.0.1:9187, [::1]:9187, or "
                                 ":9187 for every address), not \"" + text + "\"";
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        error = expected;
        return std::nullopt;
    }
    ListenAddress address;
    address.host = text.substr(0, colon);
    address.port = text.substr(colon + 1);
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    else if (address.host.find(':') != std::string::npos) {
        error = expected + ": an IPv6 address goes in brackets";
        return std::nullopt;
    }
    // The length check runs before stoi, so a long run of digits cannot overflow it; "65536"
    // passes that check and is caught by the value.
    if (!AllDigits(address.port) || address.port.size() > 5 || std::stoi(address.port) > 65535) {
        error = expected + ": the port is a number from 0 to 65535";
        return std::nullopt;
    }
    return address;
}

// Reads only the request line, split at its first and last spaces into method, target and a
// version that must start with "HTTP/1.". The query is cut off, so "/metrics?x=1" is served, and
// the path is checked before the method, so POST to another path is 404, not 405. HEAD builds the
// body too, for its Content-Length, then leaves it out.
std::string Response(std::string_view requestHead, const ExpositionSource &metrics) {
    const size_t lineEnd = requestHead.find("\r\n");
    const std::string_view line = requestHead.substr(0, lineEnd);
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace ||
        line.substr(lastSpace + 1).rfind("HTTP/1.", 0) != 0)
        return StatusResponse("400 Bad Request", "not an HTTP/1.1 request\n");
    const std::string_view method = line.substr(0, firstSpace);
    std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    target = target.substr(0, target.find('?'));
    if (target != "/metrics")
        return StatusResponse("404 Not Found", "not found: the metrics are at /metrics\n");
    if (method != "GET" && method != "HEAD")
        return StatusResponse("405 Method Not Allowed", "/metrics answers GET and HEAD\n",
                              "Allow: GET, HEAD\r\n");
    const ExpositionFormat format = RequestedFormat(requestHead);
    const std::string body = metrics(format);
    std::string response = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + ContentType(format) +
                           "\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
    if (method == "GET")
        response += body;
    return response;
}

HttpServer::~HttpServer() {
    if (socket_ >= 0)
        close(socket_);
}

// Resolves passively with a numeric port, so an empty host means every local address, and keeps
// the first result whose socket both binds and listens, closing the others; the errno of the last
// failure chooses the message.
bool HttpServer::Listen(const ListenAddress &address, std::string &error) {
    const std::string shown =
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":" + address.port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int resolved = getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                     address.port.c_str(), &hints, &found);
    if (resolved != 0) {
        error = "cannot listen on " + shown + ": the address \"" + address.host +
                "\" cannot be resolved (" + gai_strerror(resolved) + ")";
        return false;
    }
    int lastError = 0;
    for (const addrinfo *a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int on = 1;
        // A restarted serve takes its port back while old connections are still closing.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 16) == 0) {
            socket_ = fd;
            break;
        }
        lastError = errno;
        close(fd);
    }
    freeaddrinfo(found);
    if (socket_ >= 0)
        return true;
    error = "cannot listen on " + shown + ": " +
            (lastError == EADDRINUSE ? std::string("the port is in use by another program")
             : lastError == EADDRNOTAVAIL ? std::string("the address is not one of this machine's")
             : lastError == EACCES ? std::string("a port below 1024 needs privileges")
                                   : std::string(std::strerror(lastError)));
    return false;
}

// Asks the kernel rather than using the parsed address, so port 0 shows the port picked; an IPv6
// socket is shown as "[ADDR]:PORT", any other as an IPv4 "ADDR:PORT".
std::string HttpServer::BoundAddress() const {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr *>(&bound), &size) != 0)
        return "";
    char host[INET6_ADDRSTRLEN] = "";
    if (bound.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&bound);
        inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&bound);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
}

// Answers on the calling thread one connection at a time; poll waits at most 200 ms, and a failed
// accept only skips to the next wait.
void HttpServer::Serve(const std::atomic<bool> &stop, const ExpositionSource &metrics) {
    while (!stop) {
        pollfd waiting{socket_, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0)
            continue; // time to look at stop, or a signal
        const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection, metrics);
        close(connection);
    }
}

// Reads until the blank line that ends the head; a body is never read. A client that closes or
// stays silent past kClientSeconds gets no reply.
void HttpServer::Answer(int connection, const ExpositionSource &metrics) {
    SetTimeouts(connection);
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead) {
            const std::string tooLarge =
                StatusResponse("431 Request Header Fields Too Large", "request head too large\n");
            // MSG_NOSIGNAL turns a gone client into an error return instead of SIGPIPE for the
            // process.
            send(connection, tooLarge.data(), tooLarge.size(), MSG_NOSIGNAL);
            return;
        }
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return; // the client went away or sent nothing in time
        head.append(buffer, static_cast<size_t>(got));
    }
    const std::string response = Response(head, metrics);
    // send may take only part; the loop resumes at sent until everything is out or a send fails.
    for (size_t sent = 0; sent < response.size();) {
        const ssize_t n =
            send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
    // Lets the client read the whole answer before the connection closes.
    shutdown(connection, SHUT_WR);
}

} // namespace metrics
