// pingdb: the child program of the connection test. Started by TestMachine with the
// mapping name of a shared memory section as its one argument, it maps the section,
// removes its name, waits for the logon string, takes it out (wiping its region), logs on
// the way the monitor does and exits with 0, or writes its failure text into the
// section's reply region and exits with 1. A logon that takes longer than its own time
// limit ends with a text that says so, before TestMachine's limit.
//
// Exit codes: 0 the logon works; 1 it does not, the text is in the section; 2 no section
// could be opened, or no logon came (nothing to report into, or no one to report to).
#include "conntest/section_protocol.h"
#include "oracle/logon_string.h"
#include "platform/shared_memory.h"
#include "conntest/pingdb/logon_check.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// "100" for 100 000 ms, "2.5" for 2 500 ms.
std::string SecondsText(std::chrono::milliseconds limit) {
    char text[32];
    if (limit.count() % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(limit.count() / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// Ends the process with a failure text when the logon outlives the child's time limit: a
// server that accepts a connection and never answers must not hold the test.
class Watchdog {
public:
    Watchdog(char *section, std::chrono::milliseconds limit)
        : text_("The database server did not complete the logon within " +
                SecondsText(limit) +
                " seconds; the connection test gave up. Check that the server is running "
                "and answering."),
          thread_([this, section, limit] {
              std::unique_lock guard(mutex_);
              if (!changed_.wait_for(guard, limit, [this] { return done_; })) {
                  conntest::WriteFailureText(section, text_.c_str());
                  _exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(mutex_);
            done_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

private:
    const std::string text_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

int Run(const char *mappingName) {
    std::string error, request;
    auto section =
        conntest::ReceiveRequest(mappingName, conntest::ChildTimeLimit(), request, error);
    if (!section) {
        std::fprintf(stderr, "pingdb: %s\n", error.c_str());
        return 2;
    }
    LogonFields logon;
    std::string failure;
    if (!ReadLogonFields(request.c_str(), logon)) {
        failure = "The connection test received no logon it can read: the logon string is not "
                  "well formed.";
    } else {
        Watchdog watchdog(section->data(), conntest::ChildTimeLimit());
        failure = pingdb::CheckLogon(logon);
    }
    if (failure.empty())
        return 0;
    conntest::WriteFailureText(section->data(), failure.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pingdb MAPPING-NAME\n"
                             "  Run by the connection test of the database monitor: it tests "
                             "the logon handed over in the shared memory section of that "
                             "name.\n");
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pingdb: %s\n", e.what());
        return 2;
    }
}
