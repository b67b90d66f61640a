// The HTTP side of serve: --listen texts, the responses to requests, and the server on a
// real loopback socket (a port in use refused with a clear text).
#include "tools/metrics/http_server.h"

#include <gtest/gtest.h>

namespace {

TEST(ListenAddress, AcceptsHostPortBracketedIpv6AndEveryAddress) {
    struct Case {
        std::string text, host, port;
    };
    // A host may be a name, a bracketed IPv6 address loses its brackets, and an empty host before
    // the colon stays empty. Ports 0 and 65535 are the ends of the accepted range.
    const std::vector<Case> cases = {
        {"127.0.0.1:9187", "127.0.0.1", "9187"}, {"localhost:0", "localhost", "0"},
        {"[::1]:9187", "::1", "9187"},           {":9187", "", "9187"},
        {"0.0.0.0:65535", "0.0.0.0", "65535"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto address = metrics::ParseListenAddress(c.text, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(ListenAddress, RefusesWhatIsNotAddressColonPort) {
    // Refused are texts with no colon, an empty or non-numeric port, ports above 65535 (including
    // one too long for 32 bits), a signed port, an unbracketed IPv6 address and a port with a
    // space in it.
    for (const std::string text : {"", "9187", "127.0.0.1", "127.0.0.1:", "127.0.0.1:http",
                                   "127.0.0.1:65536", "127.0.0.1:99999999999", ":-1",
                                   "::1:9187", "127.0.0.1:91 87"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(metrics::ParseListenAddress(text, error));
        EXPECT_NE(error.find("--listen needs ADDRESS:PORT"), std::string::npos) << error;
        // The error quotes the text exactly as given, so an empty text appears as two quote marks.
        EXPECT_NE(error.find("\"" + text + "\""), std::string::npos) << error;
    }
}

// Returns a different body for each format, so a test can tell which format was chosen; the
// OpenMetrics body is 11 bytes long.
std::string Body(metrics::ExpositionFormat format) {
    return format == metrics::ExpositionFormat::OpenMetrics ? "open\n# EOF\n" : "text\n";
}

TEST(HttpResponse, AnswersMetricsOnlyToGetAndHeadOfItsPath) {
    struct Case {
        std::string request, statusLine, body;
    };
    const std::string om = "open\n# EOF\n";
    const std::string notFound = "not found: the metrics are at /metrics\n";
    // The query string is not part of the path, and a request line saying HTTP/1.0 is still
    // answered with HTTP/1.1. HEAD gets headers but no body, a trailing slash makes a different
    // path, and a request line without a version is a bad request.
    const std::vector<Case> cases = {
        {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", om},
        {"GET /metrics?name[]=up HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", om},
        {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", ""},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", notFound},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", notFound},
        {"POST /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
         "/metrics answers GET and HEAD\n"},
        {"GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request", "not an HTTP/1.1 request\n"},
        {"hello\r\n\r\n", "HTTP/1.1 400 Bad Request", "not an HTTP/1.1 request\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const std::string response = metrics::Response(c.request, Body);
        EXPECT_EQ(response.substr(0, response.find("\r\n")), c.statusLine);
        const size_t headEnd = response.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_EQ(response.substr(headEnd + 4), c.body);
        // Every answer, errors included, announces that the connection will be closed.
        EXPECT_NE(response.find("\r\nConnection: close\r\n"), std::string::npos);
    }
    const std::string ok = metrics::Response("GET /metrics HTTP/1.1\r\n\r\n", Body);
    // Content-Length is the body's byte count: "open\n" is 5 bytes and "# EOF\n" is 6, giving 11.
    EXPECT_NE(ok.find("\r\nContent-Type: application/openmetrics-text; version=1.0.0; "
                      "charset=utf-8\r\nContent-Length: 11\r\n"),
              std::string::npos)
        << ok;
    const std::string head = metrics::Response("HEAD /metrics HTTP/1.1\r\n\r\n", Body);
    // A HEAD answer reports the length the GET body would have, even though it sends no body.
    EXPECT_NE(head.find("\r\nContent-Length: 11\r\n"), std::string::npos) << head;
    const std::string put = metrics::Response("PUT /metrics HTTP/1.1\r\n\r\n", Body);
    // A 405 answer lists the methods that are allowed.
    EXPECT_NE(put.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos) << put;
}

TEST(HttpResponse, TheAcceptHeaderChoosesTheFormat) {
    using metrics::ExpositionFormat;
    const std::vector<std::pair<std::string, ExpositionFormat>> cases = {
        {"", ExpositionFormat::OpenMetrics},
        {"Accept: */*\r\n", ExpositionFormat::OpenMetrics},
        {"Accept: text/plain\r\n", ExpositionFormat::PrometheusText},
        {"accept: TEXT/PLAIN;version=0.0.4\r\n", ExpositionFormat::PrometheusText},
        {"Accept: application/openmetrics-text;version=1.0.0,text/plain;q=0.5\r\n",
         ExpositionFormat::OpenMetrics},
        {"Accept-Encoding: text/plain\r\n", ExpositionFormat::OpenMetrics},
    };
    for (const auto &[header, format] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(metrics::RequestedFormat("GET /metrics HTTP/1.1\r\n" + header + "\r\n"), format);
    }
}

} // namespace
