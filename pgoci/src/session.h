// One logged-on session: a libpq connection used by one call at a time, re-established
// after the server connection broke, with every wait bounded in time and interruptible
// from another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canceller.h"
#include "connect_options.h"
#include "libpq_handles.h"
#include "statement_cache.h"
#include "wakeup.h"

namespace pgoci {

// The outcome of one exchange with the server.
struct Outcome {
    int error = 0;             // 0, or the error number
    std::string message;       // the server's (or libpq's) message, one line, scrubbed
    int errorPosition = 0;     // 1-based character position of a statement error, or 0
    int errorOffset = -1;      // where that error is in the caller's statement, or -1
    ResultPtr result;          // the successful result
};

// Called on the calling thread with a statement's index when its turn comes: before the
// pipeline is sent for its first statement, when the answer of the statement before it has
// arrived for the others (the server runs the statements one after the other), and again
// when a statement is run a second time. The caller reads its clock there, so that each
// statement's value has the time at which it was produced.
using TurnHook = std::function<void(size_t)>;

class Session {
public:
    // One exported call's hold on the session: its lock, and the mark that lets
    // interrupt() end the call's waits. Every exchange runs inside a Call.
    class Call {
    public:
        explicit Call(Session &session);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        Session &session_;
        std::unique_lock<std::mutex> lock_;
    };

    // Reads the logon's parameters; logOn connects. Throws std::system_error when the
    // session cannot have its wake-up descriptor.
    Session(const std::string &user, const std::string &password,
            const std::string &connectString);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The first connection (inside a Call). Returns the error number; its text is kept
    // for oerhms.
    int logOn();

    // The exchanges (inside a Call). Each one first re-establishes a broken connection,
    // at most once per back-off after a failed attempt; the statement that finds the
    // connection broken fails with 3113 (lost during the call) or 3114 (still not
    // connected). An interrupted exchange fails with 1013 and drops the connection.
    // explain runs EXPLAIN of the statement: parsed, analysed and its privileges
    // checked, not run. Each sends the statement as the connection needs it (sentText).
    Outcome explain(const ParsedStatement &statement);
    Outcome prepareAndDescribe(const ParsedStatement &statement);

    // Runs statements in order, each with the outcome it would have alone through
    // execute: each is prepared under a name of the session the first time and executed
    // by that name after, and all of them are sent in one pipeline with a sync after each,
    // so that one statement's failure touches no other. A statement that finds the
    // connection lost fails with 3113, and the ones after it re-establish it as a
    // statement of their own would. Inside a Call. turn, when set, is called with a
    // statement's index when its turn comes (TurnHook).
    std::vector<Outcome> run(const std::vector<const ParsedStatement *> &statements,
                             const TurnHook &turn = {});

    // The caller's statement bridged for the server, kept per session (any thread).
    std::shared_ptr<const ParsedStatement> parsed(std::string_view text) {
        return bridges_.get(text);
    }

    // How many statements are prepared on the current connection (inside a Call).
    size_t preparedCount() const { return prepared_.size(); }

    // The views that the client answers itself on the current connection because its
    // search path resolves no relation of that name (none installed), found at logon
    // (inside a Call). A statement that names one of them is sent led by its definition.
    ViewSet answeredViews() const { return answeredViews_; }

    // Ends the session (inside a Call); later exchanges fail with "not logged on".
    void close();

    // From any thread, without waiting for the call in flight: makes that call's exchanges
    // give up at once with 1013 and asks the server to cancel its statement. Returns false,
    // doing nothing, when no call is in flight.
    bool interrupt();

    // The last error text per error number, for oerhms.
    void noteError(int error, const std::string &text);
    bool lastErrorText(int error, std::string &text) const;

    std::string scrub(const std::string &text) const;

private:
    enum class Wait { Ready, TimedOut, Interrupted };
    using Clock = std::chrono::steady_clock;

    bool connect(Outcome &outcome);
    bool establish(Outcome &outcome);
    bool ensureConnected(Outcome &outcome);
    bool applySessionSettings(Outcome &outcome);
    void countTransaction(bool committed) { ++(committed ? ownCommits_ : ownRollbacks_); }
    bool sendOwnTransactions(size_t before);
    bool chooseAnsweredViews(Outcome &outcome);
    Clock::duration reconnectBackoff() const;
    Wait waitFor(int socket, unsigned interest, Clock::time_point deadline);
    bool awaitResult(Clock::time_point &deadline, bool &cancelSent, Outcome &outcome);
    Outcome await(Clock::time_point deadline);
    void dropConnection();
    void fail(Outcome &outcome, PGresult *result);
    size_t pipeline(const std::vector<const ParsedStatement *> &statements, size_t from,
                    std::vector<Outcome> &outcomes, std::vector<size_t> &retries,
                    const TurnHook &turn);
    Clock::time_point deadline() const;
    const BridgedStatement &sentText(const ParsedStatement &statement) const {
        return statement.sent(answeredViews_, *views_);
    }

    const ConnectOptions options_;

    // Held by the call in flight (Call); guards the members up to the next comment.
    std::mutex mutex_;
    ConnectionPtr conn_;
    bool closed_ = false;
    long statementTimeoutMs_ = 0;
    ViewSet answeredViews_ = 0;
    // How the client answers them on the current connection's server.
    const ViewDerivation *views_ = &viewDerivation(kNewestKnownVersion);
    // The transactions this session has ended on the server, on every connection it had:
    // each exchange outside a transaction block is one, committed unless it failed. The
    // server counts them in pg_stat_database as the user's; the views take them off.
    long long ownCommits_ = 0;
    long long ownRollbacks_ = 0;
    int failedAttempts_ = 0;              // connect attempts failed in a row
    Clock::time_point lastFailureEnd_{};  // when the last failed attempt ended
    bool lastFailureRefused_ = false;     // the server refused it at once
    // The statements prepared on the current connection: bridged text -> name. Names
    // dropped from it are deallocated on the server with the next exchange.
    LruMap<std::string> prepared_;
    std::vector<std::string> staleNames_;
    unsigned long long lastName_ = 0;

    // Never held across a wait: what interrupt() needs while a call holds mutex_.
    std::mutex interruptMutex_;
    bool callInFlight_ = false;
    std::atomic<bool> interrupted_{false}; // set under interruptMutex_, read by the call
    CancelHandle cancel_;                  // of the current connection, if any
    Wakeup wakeup_;
    Canceller canceller_;

    BridgeCache bridges_;

    mutable std::mutex errorMutex_;
    std::map<int, std::string> errorTexts_;
};

} // namespace pgoci
