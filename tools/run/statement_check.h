// The test a --measure statement passes before the run, the one the monitor gives a custom
// counter's query when it is picked (oracle/counter_query.h): it parses, it is a query, it
// has one column of a numeric type and it gives exactly one row. A statement that gives
// a date, a boolean or a text, two columns or two rows would otherwise be sampled as a
// number read off its first value. No export of the monitor tests a statement of the
// host's own, so the host runs the test itself, on a session of its own with the
// monitor's client, catalogue and logon.
#pragma once

#include "oracle/logon_string.h"
#include "platform/sync.h"
#include "platform/thread_annotations.h"

#include <atomic>
#include <memory>
#include <string>

class OracleConnection;

namespace watch {

class StatementCheck {
public:
    // clientDirectory: where the monitor's client library is (the monitor library's own
    // directory); logon: the run's. Nothing happens until the first Check.
    StatementCheck(std::string clientDirectory, LogonFields logon);
    ~StatementCheck();
    StatementCheck(const StatementCheck &) = delete;
    StatementCheck &operator=(const StatementCheck &) = delete;

    // The text of what is wrong with the statement of the value string (its mode
    // character, "1" or "2", first), named name; "" when it passes, or when Cancel came
    // first. The first call logs on; when that fails, every call gives the logon's text.
    std::string Check(const std::string &name, const std::string &valueString);
    // From another thread: the statement or logon in flight is cancelled and every later
    // Check gives "" at once.
    void Cancel();
    // Logs the session off once every statement is checked, so that it does not stay
    // connected through the run.
    void End();

private:
    struct Session; // the catalogue, the client and the logged-on session
    std::string LogOn();

    std::string clientDirectory_;
    LogonFields logon_;
    // Used by the thread that checks, and by the destructor once it has ended.
    std::unique_ptr<Session> session_;
    std::string logonFailure_;
    std::atomic<bool> cancelled_{false};
    platform::RecursiveLock lock_;
    // The session Cancel may interrupt: set once the client is bound, cleared before the
    // session goes.
    OracleConnection *cancellable_ GUARDED_BY(lock_) = nullptr;
};

} // namespace watch
