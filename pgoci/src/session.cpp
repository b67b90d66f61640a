#include "session.h"

#include <algorithm>
#include <cerrno>
#include <unordered_set>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "notices.h"

namespace pgoci {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After a failed connect attempt, the next one waits this long from the end of the
// failed one, doubled after each further failure up to the maximum.
constexpr auto kReconnectBackoff = std::chrono::seconds(1);
constexpr int kMaxBackoffDoublings = 3; // 8 s
// An attempt that the server refused within this time (nothing listens, or it is starting
// up or shutting down) cost next to nothing: the next one waits only this long, so that a
// server that is back is used by the next statement after it, while the statements of one
// burst still fail at once instead of each trying again.
constexpr auto kRefusedRetry = milliseconds(250);
// How long a statement may run past the server's own time-out before the client asks
// the server to cancel it (the server normally cancels it first), and how long the
// client then waits for the answer before it drops the connection.
constexpr auto kClientGrace = std::chrono::seconds(2);
constexpr auto kCancelGrace = std::chrono::seconds(2);
// How long interrupt() waits for the server to take its cancel request.
constexpr auto kInterruptCancelWait = milliseconds(200);

// Reads a time setting as the server shows it ("30s", "500ms", "1min", "0") in ms.
long settingMillis(const char *text) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    std::string unit = end ? end : "";
    if (unit == "s") value *= 1000;
    else if (unit == "min") value *= 60000;
    else if (unit == "h") value *= 3600000;
    else if (unit == "d") value *= 86400000;
    else if (unit == "us") value /= 1000;
    return static_cast<long>(value);
}

// When a connect attempt must have succeeded: libpq's connect_timeout in effect for the
// connection (0 or none: no limit; at least 2 s, as libpq counts it), for the whole
// attempt.
Clock::time_point connectDeadline(PGconn *conn) {
    int seconds = 0;
    if (PQconninfoOption *options = PQconninfo(conn)) {
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (o->val && std::strcmp(o->keyword, "connect_timeout") == 0)
                seconds = std::atoi(o->val);
        PQconninfoFree(options);
    }
    if (seconds <= 0) return Clock::time_point::max();
    return Clock::now() + std::chrono::seconds(std::max(seconds, 2));
}

// A connect failure that says the server is not there or not ready yet, as opposed to one
// that waited for it or refused the logon.
bool refusedByServer(int error) {
    return error == kNoListener || error == kStartupOrShutdown || error == kEndOfChannel;
}

void cancelledByUser(Outcome &outcome) {
    outcome = Outcome{};
    outcome.error = kCancelled;
}

// A failure of a statement executed by name that preparing it again cures: the server
// no longer has it (a DEALLOCATE or DISCARD of the caller's), or what it refers to changed
// the type of its result.
bool curedByPreparingAgain(const PGresult *result) {
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!state) return false;
    if (std::strcmp(state, "26000") == 0) return true;
    const char *message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return std::strcmp(state, "0A000") == 0 && message &&
           std::strstr(message, "cached plan must not change result type") != nullptr;
}

// One statement of a pipeline, or (statement == kNoStatement) the deallocation of a
// statement the session no longer keeps.
constexpr size_t kNoStatement = static_cast<size_t>(-1);
struct Segment {
    size_t statement = kNoStatement;
    std::string preparing; // the name it is prepared under in this pipeline, if any
    bool byName = false;   // executed by a name prepared before
};

} // namespace

Session::Call::Call(Session &session) : session_(session), lock_(session.mutex_) {
    std::lock_guard guard(session_.interruptMutex_);
    session_.callInFlight_ = true;
}

Session::Call::~Call() {
    std::lock_guard guard(session_.interruptMutex_);
    session_.callInFlight_ = false;
    if (session_.interrupted_) {
        session_.interrupted_ = false;
        session_.wakeup_.clear();
    }
}

Session::Session(const std::string &user, const std::string &password,
                 const std::string &connectString)
    : options_(buildConnectOptions(user, password, connectString)),
      prepared_(statementCacheSize()), bridges_(statementCacheSize()) {}

int Session::logOn() {
    Outcome outcome;
    if (!options_.error.empty()) {
        outcome.error = kUnresolvedIdentifier;
        outcome.message = scrub(oneLine(options_.error));
    } else {
        connect(outcome);
    }
    if (outcome.error) noteError(outcome.error, errorText(outcome.error, outcome.message));
    return outcome.error;
}

std::string Session::scrub(const std::string &text) const {
    return scrubSecrets(text, options_.secrets);
}

bool Session::interrupt() {
    CancelHandle cancel;
    {
        std::lock_guard guard(interruptMutex_);
        if (!callInFlight_) return false;
        if (interrupted_) return true;
        interrupted_ = true;
        wakeup_.signal();
        cancel = cancel_;
    }
    canceller_.request(std::move(cancel), kInterruptCancelWait);
    return true;
}

void Session::dropConnection() {
    {
        std::lock_guard guard(interruptMutex_);
        cancel_.reset();
    }
    conn_.reset();
    // Prepared statements live and die with their connection.
    prepared_.clear();
    staleNames_.clear();
}

// Waits until socket is ready for events, the deadline passes or interrupt() is called.
Session::Wait Session::waitFor(int socket, unsigned interest, Clock::time_point deadline) {
    for (;;) {
        if (interrupted_) return Wait::Interrupted;
        int waitMs = -1;
        if (deadline != Clock::time_point::max()) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            // Rounded up, so that the wait never ends just short of the deadline.
            auto ms = std::chrono::ceil<milliseconds>(left).count();
            waitMs = static_cast<int>(std::min<long long>(ms, 1000000));
        }
        switch (wakeup_.wait(socket, interest, waitMs)) {
        case Wakeup::Outcome::Woken: return Wait::Interrupted;
        case Wakeup::Outcome::Ready: return Wait::Ready;
        case Wakeup::Outcome::Idle: break;
        }
    }
}

bool Session::connect(Outcome &outcome) {
    dropConnection();
    const auto started = Clock::now();
    if (establish(outcome)) {
        failedAttempts_ = 0;
        return true;
    }
    ++failedAttempts_;
    lastFailureEnd_ = Clock::now();
    lastFailureRefused_ =
        refusedByServer(outcome.error) && lastFailureEnd_ - started < kRefusedRetry;
    return false;
}

// One connect attempt, waited for here (not inside libpq) so that interrupt() ends it.
bool Session::establish(Outcome &outcome) {
    auto keywords = options_.keywordArray();
    auto values = options_.valueArray();
    ConnectionPtr conn(PQconnectStartParams(keywords.data(), values.data(), 1));
    if (!conn) {
        outcome.error = kProtocolError;
        outcome.message = "out of memory";
        return false;
    }
    PQsetNoticeProcessor(conn.get(), routeNotice, nullptr);
    // A refused logon's report carries its SQLSTATE only in verbose mode; statements keep
    // the default, since their codes are read from the result's fields.
    PQsetErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
    auto deadline = connectDeadline(conn.get());
    PostgresPollingStatusType state =
        PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        unsigned interest = state == PGRES_POLLING_READING ? Wakeup::kReadable : Wakeup::kWritable;
        Wait wait = waitFor(PQsocket(conn.get()), interest, deadline);
        if (wait == Wait::Interrupted) {
            cancelledByUser(outcome);
            return false;
        }
        if (wait == Wait::TimedOut) {
            outcome.error = kConnectTimeout;
            outcome.message = "timeout expired";
            return false;
        }
        state = PQconnectPoll(conn.get());
    }
    if (state == PGRES_POLLING_FAILED || PQsetnonblocking(conn.get(), 1) != 0) {
        ConnectReport report = splitVerboseConnectMessage(PQerrorMessage(conn.get()));
        outcome.error = errorForConnectFailure(report.message);
        outcome.message = withSqlState(report.sqlState, scrub(oneLine(report.message)));
        return false;
    }
    PQsetErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
    {
        std::lock_guard guard(interruptMutex_);
        cancel_ = cancelHandleOf(conn.get());
    }
    conn_ = std::move(conn);
    if (applySessionSettings(outcome)) return true;
    dropConnection(); // never leave a connected session without its settings
    return false;
}

// The search path puts the dbgauge schema after the role's own schema, so the views
// resolve unqualified and a role can shadow them. The statement and lock time-outs apply
// unless the session already has its own (connect string options, role or database
// settings). The same round trip finds the views that nothing on the new search path
// provides (the target list runs in order, so after the path is set), and those that
// resolve to an installation in the dbgauge schema made by an older script (its layout
// mark, the schema's comment, is not this client's): the client answers those itself, for
// the server's version, so that an installation left behind by an upgrade of dbgauge
// still reads right until the script is run again.
bool Session::applySessionSettings(Outcome &outcome) {
    static const char *kSql =
        "SELECT pg_catalog.set_config('search_path', '\"$user\", dbgauge, public', false), "
        "pg_catalog.set_config('statement_timeout', CASE "
        "WHEN pg_catalog.current_setting('statement_timeout') = '0' THEN $1 "
        "ELSE pg_catalog.current_setting('statement_timeout') END, false), "
        "pg_catalog.set_config('lock_timeout', CASE "
        "WHEN pg_catalog.current_setting('lock_timeout') = '0' THEN $2 "
        "ELSE pg_catalog.current_setting('lock_timeout') END, false), "
        "(SELECT coalesce(sum(1 << (u.i - 1)::integer), 0) "
        "FROM pg_catalog.unnest(pg_catalog.string_to_array($3, ',')) WITH ORDINALITY "
        "AS u(name, i) "
        "WHERE pg_catalog.to_regclass(pg_catalog.quote_ident(u.name)) IS NULL "
        "OR (SELECT n.nspname = 'dbgauge' AND pg_catalog.obj_description(n.oid, "
        "'pg_namespace') IS DISTINCT FROM $4 "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.oid = pg_catalog.to_regclass(pg_catalog.quote_ident(u.name))))";
    std::string statementTimeout = std::to_string(statementTimeoutMillis());
    std::string lockTimeout = std::to_string(lockTimeoutMillis());
    static const std::string views = answeredViewList();
    const char *params[] = {statementTimeout.c_str(), lockTimeout.c_str(), views.c_str(),
                            installedViewsLayout().c_str()};
    statementTimeoutMs_ = statementTimeoutMillis();
    answeredViews_ = 0;
    if (!PQsendQueryParams(conn_.get(), kSql, 4, nullptr, params, nullptr, nullptr, 0)) {
        fail(outcome, nullptr);
        return false;
    }
    Outcome setup = await(deadline());
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) countTransaction(!setup.error);
    if (setup.error) {
        outcome = std::move(setup);
        return false;
    }
    statementTimeoutMs_ = settingMillis(PQgetvalue(setup.result.get(), 0, 1));
    answeredViews_ = static_cast<ViewSet>(std::strtoul(PQgetvalue(setup.result.get(), 0, 3),
                                                       nullptr, 10));
    return chooseAnsweredViews(outcome);
}

// The statements of the server's version. On a version newer than those the statements
// were tested on, the server parses each source's statement first (one round trip each,
// only there), and a source it does not parse is answered by an expression that fails
// with the server's text when read: its statistics fail, each with the reason, and every
// other statistic reads. PGOCI_VIEWS_VERSION (a server_version_num) makes the client use
// another version's statements, so that tests can meet statements a server lacks.
bool Session::chooseAnsweredViews(Outcome &outcome) {
    int version = PQserverVersion(conn_.get());
    const char *forced = std::getenv("PGOCI_VIEWS_VERSION");
    if (forced != nullptr && std::atoi(forced) > 0) version = std::atoi(forced);
    views_ = &viewDerivation(version);
    const ViewSet statistics = answeredViewBit("v$sysstat") | answeredViewBit("v$sesstat");
    const bool tested = forced == nullptr && version / 10000 <= kNewestKnownVersion / 10000;
    if (tested || !(answeredViews_ & statistics)) return true;
    BrokenSources broken;
    for (const SourceCheck &check : sourceChecks(*views_)) {
        if (!PQsendPrepare(conn_.get(), "", check.statement.c_str(), 0, nullptr)) {
            fail(outcome, nullptr);
            return false;
        }
        Outcome parsed = await(deadline());
        countTransaction(!parsed.error);
        if (parsed.error == kEndOfChannel || parsed.error == kNotConnected ||
            parsed.error == kCancelled) {
            outcome = std::move(parsed);
            return false;
        }
        if (parsed.error) broken[check.name] = parsed.message;
    }
    if (!broken.empty()) views_ = &viewDerivation(version, broken);
    return true;
}

Clock::time_point Session::deadline() const {
    if (statementTimeoutMs_ <= 0) return Clock::time_point::max();
    return Clock::now() + milliseconds(statementTimeoutMs_) + kClientGrace;
}

Clock::duration Session::reconnectBackoff() const {
    if (lastFailureRefused_) return kRefusedRetry;
    return kReconnectBackoff * (1 << std::min(failedAttempts_ - 1, kMaxBackoffDoublings));
}

bool Session::ensureConnected(Outcome &outcome) {
    if (closed_) {
        outcome.error = kNotLoggedOn;
        return false;
    }
    if (interrupted_) {
        cancelledByUser(outcome);
        return false;
    }
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) return true;
    if (failedAttempts_ > 0 && Clock::now() - lastFailureEnd_ < reconnectBackoff()) {
        outcome.error = kNotConnected;
        outcome.message = "the connection to the server is broken";
        return false;
    }
    if (connect(outcome)) return true;
    if (outcome.error == kCancelled) return false;
    std::string cause = outcome.message;
    outcome.error = kNotConnected;
    outcome.message = "reconnecting failed: " + cause;
    return false;
}

void Session::fail(Outcome &outcome, PGresult *result) {
    if (conn_ && PQstatus(conn_.get()) == CONNECTION_BAD) {
        outcome.error = kEndOfChannel;
        outcome.message = scrub(oneLine(PQerrorMessage(conn_.get())));
        return;
    }
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state) {
        outcome.error = errorForSqlState(state);
        const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        outcome.message =
            withSqlState(state, scrub(oneLine(primary ? primary : PQresultErrorMessage(result))));
        const char *position = PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION);
        outcome.errorPosition = position ? std::atoi(position) : 0;
    } else {
        outcome.error = kServerError;
        outcome.message = scrub(oneLine(result ? PQresultErrorMessage(result)
                                               : PQerrorMessage(conn_.get())));
    }
    if (outcome.message.empty()) outcome.message = "unknown failure";
}

// Sends what is queued and waits until the next result can be taken without blocking
// inside libpq. At the deadline the statement is cancelled; if the server does not answer
// the cancel either, the connection is dropped (and re-established by the next
// statement). interrupt() drops it at once. False, with outcome set, when the exchange
// ends without a result to take.
bool Session::awaitResult(Clock::time_point &deadline, bool &cancelSent, Outcome &outcome) {
    for (;;) {
        int flushed = PQflush(conn_.get());
        if (flushed < 0) break;
        if (flushed == 0 && !PQisBusy(conn_.get())) return true;
        unsigned interest = Wakeup::kReadable | (flushed ? Wakeup::kWritable : 0u);
        Wait wait = waitFor(PQsocket(conn_.get()), interest, deadline);
        if (wait == Wait::Interrupted) {
            dropConnection();
            cancelledByUser(outcome);
            return false;
        }
        if (wait == Wait::TimedOut && !cancelSent) {
            CancelHandle cancel;
            {
                std::lock_guard guard(interruptMutex_);
                cancel = cancel_;
            }
            canceller_.request(std::move(cancel), milliseconds(0));
            cancelSent = true;
            deadline = Clock::now() + kCancelGrace;
            continue;
        }
        if (wait == Wait::TimedOut) {
            dropConnection();
            outcome.error = kCancelled;
            outcome.message = "the server did not answer within the statement time-out; "
                              "the connection was dropped";
            return false;
        }
        if (!PQconsumeInput(conn_.get())) break;
    }
    // A lost connection makes PQgetResult return its error at once; any other trouble
    // would make it wait inside libpq.
    if (PQstatus(conn_.get()) == CONNECTION_BAD) return true;
    fail(outcome, nullptr);
    return false;
}

// Collects every result of the exchange in flight; keeps the first error, else the last
// result. An exchange that the wait ended (interrupted, dropped, unreadable) reports that.
Outcome Session::await(Clock::time_point deadline) {
    Outcome outcome;
    Outcome ended;
    bool cancelSent = false;
    ResultPtr last;
    while (awaitResult(deadline, cancelSent, ended)) {
        PGresult *r = PQgetResult(conn_.get());
        if (!r) break;
        ResultPtr result(r);
        ExecStatusType status = PQresultStatus(r);
        if (!outcome.error && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
            status != PGRES_EMPTY_QUERY)
            fail(outcome, r);
        last = std::move(result);
        if (PQstatus(conn_.get()) == CONNECTION_BAD) break;
    }
    if (ended.error && (!outcome.error || !conn_)) return ended;
    if (!outcome.error && (PQstatus(conn_.get()) == CONNECTION_BAD || !last))
        fail(outcome, nullptr);
    if (!outcome.error) outcome.result = std::move(last);
    return outcome;
}

namespace {

// Maps the server's position of a statement error in the text sent to the caller's text;
// skip is the length of what was sent before the statement.
void mapErrorPosition(Outcome &outcome, const BridgedStatement &sent, int skip = 0) {
    if (outcome.errorPosition <= skip) return;
    outcome.errorOffset = static_cast<int>(sent.originalOffset(outcome.errorPosition - skip));
}

} // namespace

Outcome Session::explain(const ParsedStatement &statement) {
    static constexpr std::string_view kExplain = "EXPLAIN ";
    Outcome outcome;
    if (!ensureConnected(outcome)) return outcome;
    const BridgedStatement &sent = sentText(statement);
    const std::string sql = std::string(kExplain) + sent.text;
    if (!PQsendQueryParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        fail(outcome, nullptr);
        return outcome;
    }
    outcome = await(deadline());
    countTransaction(!outcome.error);
    mapErrorPosition(outcome, sent, static_cast<int>(kExplain.size()));
    return outcome;
}

Outcome Session::prepareAndDescribe(const ParsedStatement &statement) {
    Outcome outcome;
    if (!ensureConnected(outcome)) return outcome;
    const BridgedStatement &sent = sentText(statement);
    if (!PQsendPrepare(conn_.get(), "", sent.text.c_str(), 0, nullptr)) {
        fail(outcome, nullptr);
        return outcome;
    }
    outcome = await(deadline());
    countTransaction(!outcome.error);
    if (!outcome.error) {
        if (!PQsendDescribePrepared(conn_.get(), "")) {
            fail(outcome, nullptr);
            return outcome;
        }
        outcome = await(deadline());
        countTransaction(!outcome.error);
    }
    mapErrorPosition(outcome, sent);
    return outcome;
}

std::vector<Outcome> Session::run(const std::vector<const ParsedStatement *> &statements,
                                  const TurnHook &turn) {
    std::vector<Outcome> outcomes(statements.size());
    std::vector<size_t> retries;
    size_t next = 0;
    while (next < statements.size()) {
        if (!ensureConnected(outcomes[next])) {
            ++next;
            continue;
        }
        next = pipeline(statements, next, outcomes, retries, turn);
    }
    for (size_t i : retries) {
        std::vector<Outcome> again(1);
        std::vector<size_t> none;
        const TurnHook turnOfRetry = [&turn, i](size_t) {
            if (turn) turn(i);
        };
        if (ensureConnected(again[0])) pipeline({statements[i]}, 0, again, none, turnOfRetry);
        outcomes[i] = std::move(again[0]);
    }
    return outcomes;
}

namespace {

// Whether a statement from `from` on reads V$SYSSTAT on a server that can make its own
// transactions visible at once (pg_stat_force_next_flush, from 15 on).
bool readsSystemStatistics(const std::vector<const ParsedStatement *> &statements, size_t from,
                           int serverVersion) {
    if (serverVersion < 150000) return false;
    const ViewSet sysstat = answeredViewBit("v$sysstat");
    for (size_t i = from; i < statements.size(); ++i)
        if (statements[i]->bridged.views & sysstat) return true;
    return false;
}

} // namespace

// Sends, as a transaction of its own ahead of a pipeline's statements, the count of this
// session's own transactions (pgoci.own_transactions, "COMMITS ROLLBACKS", which the
// views take off user commits and user rollbacks), counting itself and the `before`
// exchanges already in the pipeline, and has the server publish its statistics as that
// transaction ends (pg_stat_force_next_flush): the statements of the pipeline then find
// every transaction of the session up to it in pg_stat_database, and no later one, since
// the server publishes a backend's counts at most once a second unless asked. It reads
// its database's row of pg_database: the server publishes a backend's transaction counts
// only along with counts of a relation it read, so a flush asked for by a transaction
// that read none (with the session's last reads already published) would publish nothing.
bool Session::sendOwnTransactions(size_t before) {
    static const char *kSql =
        "SELECT pg_catalog.set_config('pgoci.own_transactions', $1, false), "
        "pg_catalog.pg_stat_force_next_flush() "
        "FROM pg_catalog.pg_database WHERE datname = pg_catalog.current_database()";
    const std::string own = std::to_string(ownCommits_ + static_cast<long long>(before) + 1) +
                            " " + std::to_string(ownRollbacks_);
    const char *params[] = {own.c_str()};
    return PQsendQueryParams(conn_.get(), kSql, 1, nullptr, params, nullptr, nullptr, 0) &&
           PQpipelineSync(conn_.get());
}

// Sends statements from `from` on in one pipeline and collects their outcomes. Returns
// the index after the last statement that has its outcome: the end, or the statement
// after the one during which the connection was lost or dropped. A statement executed by
// name whose failure preparing it again would cure is listed in retries.
size_t Session::pipeline(const std::vector<const ParsedStatement *> &statements, size_t from,
                         std::vector<Outcome> &outcomes, std::vector<size_t> &retries,
                         const TurnHook &turn) {
    PGconn *conn = conn_.get();
    if (!PQenterPipelineMode(conn)) {
        fail(outcomes[from], nullptr);
        return from + 1;
    }
    const bool preparing = prepared_.capacity() > 0;
    std::vector<Segment> segments;
    size_t sendFailure = kNoStatement;
    for (const std::string &name : staleNames_) {
        const std::string sql = "DEALLOCATE " + name; // our own names need no quoting
        if (!PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
            !PQpipelineSync(conn)) {
            sendFailure = from;
            break;
        }
        segments.push_back(Segment{});
    }
    const size_t stale = staleNames_.size();
    staleNames_.clear();
    if (sendFailure == kNoStatement &&
        readsSystemStatistics(statements, from, PQserverVersion(conn))) {
        if (!sendOwnTransactions(stale)) sendFailure = from;
        else segments.push_back(Segment{});
    }
    // The texts as this connection runs them; each stays valid through the pipeline,
    // since the connection's answered views do not change within it.
    std::vector<const BridgedStatement *> sent(statements.size(), nullptr);
    for (size_t i = from; i < statements.size(); ++i) sent[i] = &sentText(*statements[i]);
    if (turn) turn(from);
    std::unordered_set<std::string_view> preparedHere;
    for (size_t i = from; i < statements.size() && sendFailure == kNoStatement; ++i) {
        const std::string &text = sent[i]->text;
        Segment segment;
        segment.statement = i;
        bool sent;
        std::string *name = preparing ? prepared_.find(text) : nullptr;
        if (name) {
            segment.byName = true;
            sent = PQsendQueryPrepared(conn, name->c_str(), 0, nullptr, nullptr, nullptr, 0);
        } else if (!preparing || preparedHere.count(text)) {
            // Twice in one pipeline: the second one runs unnamed, as it would have if the
            // first one's preparation fails.
            sent = PQsendQueryParams(conn, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        } else {
            segment.preparing = "pgoci_" + std::to_string(++lastName_);
            preparedHere.insert(text);
            sent = PQsendPrepare(conn, segment.preparing.c_str(), text.c_str(), 0, nullptr) &&
                   PQsendQueryPrepared(conn, segment.preparing.c_str(), 0, nullptr, nullptr,
                                       nullptr, 0);
        }
        if (!sent || !PQpipelineSync(conn)) {
            sendFailure = i;
            break;
        }
        segments.push_back(std::move(segment));
    }

    size_t answered = from;
    for (Segment &segment : segments) {
        if (turn && segment.statement != kNoStatement && segment.statement != from)
            turn(segment.statement);
        Outcome outcome;
        Outcome ended;
        ResultPtr last;
        auto deadline = this->deadline();
        bool cancelSent = false;
        bool lost = false;
        bool first = true;
        bool failed = false; // the segment's transaction was rolled back
        int emptyInARow = 0;
        for (;;) {
            if (!awaitResult(deadline, cancelSent, ended)) {
                lost = true;
                break;
            }
            PGresult *r = PQgetResult(conn_.get());
            if (!r) {
                // Between two commands; two in a row would mean nothing more is coming.
                if (++emptyInARow > 1 || PQstatus(conn_.get()) == CONNECTION_BAD) {
                    fail(ended, nullptr);
                    lost = true;
                    break;
                }
                continue;
            }
            emptyInARow = 0;
            ResultPtr result(r);
            ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) break;
            failed = failed || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
                                status != PGRES_EMPTY_QUERY);
            const bool parseResult = first && !segment.preparing.empty();
            first = false;
            if (segment.statement == kNoStatement || status == PGRES_PIPELINE_ABORTED) continue;
            if (parseResult) {
                if (status != PGRES_COMMAND_OK) fail(outcome, r);
                else if (auto dropped = prepared_.insert(sent[segment.statement]->text,
                                                         segment.preparing);
                         !dropped.empty())
                    for (auto &entry : dropped) staleNames_.push_back(std::move(entry.second));
                continue;
            }
            if (!outcome.error && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK &&
                status != PGRES_EMPTY_QUERY) {
                if (segment.byName && curedByPreparingAgain(r)) {
                    prepared_.erase(sent[segment.statement]->text);
                    retries.push_back(segment.statement);
                }
                fail(outcome, r);
            }
            last = std::move(result);
        }
        if (!lost) countTransaction(!failed);
        if (segment.statement == kNoStatement) {
            if (!lost) continue;
            outcome = std::move(ended);
            segment.statement = answered;
        } else if (lost) {
            outcome = std::move(ended);
        } else if (!outcome.error) {
            if (last) outcome.result = std::move(last);
            else fail(outcome, nullptr);
        } else {
            mapErrorPosition(outcome, *sent[segment.statement]);
        }
        outcomes[segment.statement] = std::move(outcome);
        answered = segment.statement + 1;
        if (lost) {
            // What is left of the pipeline cannot be read: the connection goes, and the
            // statements after this one start afresh.
            if (conn_) dropConnection();
            return answered;
        }
    }
    if (sendFailure != kNoStatement) {
        fail(outcomes[sendFailure], nullptr);
        dropConnection();
        return sendFailure + 1;
    }
    if (!PQexitPipelineMode(conn_.get())) dropConnection();
    return answered;
}

void Session::close() {
    closed_ = true;
    dropConnection();
}

void Session::noteError(int error, const std::string &text) {
    std::lock_guard lock(errorMutex_);
    errorTexts_[error] = text;
}

bool Session::lastErrorText(int error, std::string &text) const {
    std::lock_guard lock(errorMutex_);
    auto it = errorTexts_.find(error);
    if (it == errorTexts_.end()) return false;
    text = it->second;
    return true;
}

} // namespace pgoci
