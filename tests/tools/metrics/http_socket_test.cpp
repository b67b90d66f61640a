// serve's threads for real: the HTTP server answering on a loopback socket while another
// thread waits to stop it, a second server refused the same port, and the latest samples
// folded by one thread while another writes expositions from them.
#include "tools/metrics/http_server.h"
#include "tools/metrics/latest_samples.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The whole answer of the server at port to one request.
std::string Exchange(int port, const std::string &request) {
    // Connects only to the IPv4 loopback address, so the server under test must listen on
    // 127.0.0.1.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure it returns a text that no HTTP answer starts with, so the status checks fail
    // instead of waiting.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return "cannot connect";
    }
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
    // which would end the test process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Reads until recv returns 0 or an error, so this returns only once the server has closed the
    // connection.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<size_t>(got));
    close(fd);
    return answer;
}

int PortOf(const std::string &bound) { return std::stoi(bound.substr(bound.rfind(':') + 1)); }

TEST(HttpServer, AnswersOnItsSocketUntilStopped) {
    metrics::HttpServer server;
    std::string error;
    // Port 0 lets the system choose a free port, and BoundAddress then reports the port it chose.
    ASSERT_TRUE(server.Listen({"127.0.0.1", "0"}, error)) << error;
    const std::string bound = server.BoundAddress();
    ASSERT_EQ(bound.rfind("127.0.0.1:", 0), 0u) << bound;
    const int port = PortOf(bound);
    ASSERT_GT(port, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> scrapes{0};
    // Serve runs on its own thread and returns once it sees stop set; the lambda is called for
    // each scrape with the requested format.
    std::thread serving([&] {
        server.Serve(stop, [&scrapes](metrics::ExpositionFormat) {
            ++scrapes;
            return std::string("x 1\n# EOF\n");
        });
    });
    const std::string ok = Exchange(port, "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << ok;
    EXPECT_EQ(ok.substr(ok.find("\r\n\r\n") + 4), "x 1\n# EOF\n");
    const std::string missing = Exchange(port, "GET /other HTTP/1.1\r\n\r\n");
    EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << missing;
    // A client that never ends its request head is dropped without an answer.
    EXPECT_EQ(Exchange(port, "GET /metrics HTTP/1.1\r\n").rfind("HTTP/1.1", 0), std::string::npos);
    // Only the 200 answer called the body function; the 404 and the dropped request did not.
    EXPECT_EQ(scrapes, 1);

    metrics::HttpServer second;
    // The first server is still listening at this point, which is what keeps the port busy.
    EXPECT_FALSE(second.Listen({"127.0.0.1", std::to_string(port)}, error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(port) +
                         ": the port is in use by another program");

    // Setting stop before join lets Serve return; without it, join would wait forever.
    stop = true;
    serving.join();
}

TEST(HttpServer, RefusesAnAddressThatIsNotTheMachines) {
    metrics::HttpServer server;
    std::string error;
    // The test expects this address not to be assigned to the machine, and the ".invalid" name
    // below never to resolve.
    EXPECT_FALSE(server.Listen({"192.0.2.1", "0"}, error));
    EXPECT_EQ(error, "cannot listen on 192.0.2.1:0: the address is not one of this machine's");
    EXPECT_FALSE(server.Listen({"no-such-host.invalid", "9187"}, error));
    EXPECT_EQ(error.rfind("cannot listen on no-such-host.invalid:9187: the address "
                          "\"no-such-host.invalid\" cannot be resolved",
                          0),
              0u)
        << error;
}

TEST(LatestSamples, ScrapesReadWhileTheSamplingThreadFolds) {
    const auto series =
        metrics::SeriesOfItems({{"a", "2S", "", ""}, {"b", "1S", "", ""}}, "db1", "db");
    // Holds one state per series; ContextOf(m) gives the pointer the static callback needs to
    // reach measurement m.
    metrics::LatestSamples latest(series.size());
    constexpr int kSamples = 20000;
    std::thread sampling([&latest] {
        for (int i = 1; i <= kSamples; ++i) {
            ValueRecord record{};
            record.u.value = i;
            // Every tenth sample fails, and a non-null error text is what marks the failure. The
            // final checks show that a failed sample leaves the held value at the last good one.
            const bool fail = i % 10 == 0;
            for (size_t m = 0; m < 2; ++m)
                metrics::LatestSamples::OnValue(record, fail ? "ORA-03113: gone" : nullptr,
                                                latest.ContextOf(m));
        }
    });
    double last = 0;
    // The last good value is 19999, because sample 20000 fails; the loop ends once a snapshot
    // shows it.
    while (last < kSamples - 1) {
        const auto states = latest.States();
        // Each state is whole: never a value newer than the errors counted with it.
        EXPECT_LE(static_cast<double>(states[0].errors), states[0].value / 10 + 1);
        EXPECT_GE(states[0].value, last);
        last = states[0].value;
        // Writes an exposition from each snapshot while the sampling thread keeps folding.
        metrics::Exposition(series, states);
    }
    sampling.join();
    const auto states = latest.States();
    // 20000 samples with one failure in every ten gives 2000 errors for each measurement.
    EXPECT_EQ(states[0].errors, static_cast<uint64_t>(kSamples / 10));
    EXPECT_EQ(states[1].errors, static_cast<uint64_t>(kSamples / 10));
    EXPECT_TRUE(states[0].failed); // the last sample failed
    EXPECT_EQ(states[0].value, kSamples - 1);
}

} // namespace
