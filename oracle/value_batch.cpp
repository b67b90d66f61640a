#include "oracle/value_batch.h"

#include "oracle/client_binding.h"
#include "oracle/cursor.h"
#include "oracle/oracle_connection.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr const char *kSystemPrefix = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = ";
constexpr const char *kSessionPrefix = "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = ";
constexpr const char *kSidInfix = " AND SID = ";
// A shared query with more possible rows than this is not worth it: its statements run
// one by one in the batch.
constexpr size_t kMaxSharedRows = 100000;
// The client's error numbers for a connection that was lost or is not there.
constexpr long kLostConnection = 3113;
constexpr long kNoConnection = 3114;
// The client's error numbers for a failure of what a statement reads, not of the session:
// an invalid statement or identifier, a missing table or view, a privilege missing,
// mismatched types, a number that does not fit or cannot be read, an error the server
// raised. A shared query reads the sources of all its statistics, so such a failure may
// be one source's: its statements are then run alone, and only the ones that read that
// source fail.
constexpr long kStatementFailures[] = {900, 904, 932, 942, 1031, 1426, 1455, 1476, 1722, 3001,
                                       20000};

bool FailsOnlyWhatItReads(long rc) {
    return std::find(std::begin(kStatementFailures), std::end(kStatementFailures), rc) !=
           std::end(kStatementFailures);
}

// A decimal number as the objects write one (an optional minus sign where allowed, no
// leading zero, at most 9 digits); advances text past it.
bool ReadNumber(const char *&text, bool allowNegative, int &value) {
    const char *p = text;
    const bool negative = allowNegative && *p == '-';
    if (negative)
        ++p;
    const char *digits = p;
    long number = 0;
    while (*p >= '0' && *p <= '9' && p - digits < 10) {
        number = number * 10 + (*p - '0');
        ++p;
    }
    const long count = p - digits;
    if (count == 0 || count > 9 || (digits[0] == '0' && count > 1) || (negative && number == 0))
        return false;
    value = static_cast<int>(negative ? -number : number);
    text = p;
    return true;
}

bool SkipPrefix(const char *&text, const char *prefix) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0)
        return false;
    text += length;
    return true;
}

using Key = long long; // a statistic, or a session and a statistic

Key SessionKey(int sid, int statistic) {
    return (static_cast<long long>(sid) << 32) | static_cast<unsigned int>(statistic);
}

std::string JoinNumbers(const std::set<int> &numbers) {
    std::string text;
    for (int number : numbers) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(number);
    }
    return text;
}

// The outcome of a shared query: the value text of every key it returned exactly once
// with a value that fits, or the failure of the statement.
struct SharedAnswer {
    long rc = 0;            // the statement's failure, 0 when it delivered rows (or none)
    std::string clientError; // the client's text for rc
    bool usable = false;    // values can be trusted
    std::map<Key, std::string> values;
};

// Runs a query whose first keyColumns columns are integer keys and whose next column is
// the value, reading at most `capacity` rows in one array fetch.
SharedAnswer RunShared(OracleConnection &connection, const std::string &statement,
                       int keyColumns, size_t capacity) {
    SharedAnswer answer;
    std::vector<int32_t> keys[2];
    std::vector<int16_t> keyIndicators[2];
    std::vector<uint16_t> keyCodes[2];
    std::vector<char> texts(capacity * kValueTextSize, '\0');
    std::vector<int16_t> indicators(capacity, 0);
    std::vector<uint16_t> codes(capacity, 0);
    uint32_t rows = 0;
    {
        Cursor cursor(connection.logonArea());
        gFuncs.my_oparse(cursor.area(), statement.c_str(), -1, 1, 1);
        for (int k = 0; k < keyColumns; ++k) {
            keys[k].assign(capacity, 0);
            keyIndicators[k].assign(capacity, 0);
            keyCodes[k].assign(capacity, 0);
            gFuncs.my_odefin(cursor.area(), k + 1, keys[k].data(), sizeof(int32_t),
                             OCI_EXT_INTEGER, 0, keyIndicators[k].data(), nullptr, -1, -1,
                             nullptr, keyCodes[k].data());
        }
        gFuncs.my_odefin(cursor.area(), keyColumns + 1, texts.data(), kValueTextSize,
                         OCI_EXT_STRING, 0, indicators.data(), nullptr, -1, -1, nullptr,
                         codes.data());
        gFuncs.my_oexfet(cursor.area(), static_cast<unsigned>(capacity), 0, 0);
        answer.rc = cursor.rc();
        rows = cursor.rowsProcessed();
    }
    // Rows were delivered (some perhaps cut or not numbers, which their codes show), or
    // there was none.
    const bool delivered = answer.rc == 0 || answer.rc == 1406 || answer.rc == 1722 ||
                           answer.rc == 1455 || answer.rc == OCI_RC_NO_ROW;
    if (!delivered) {
        char clientText[kQueryErrorSize] = "";
        gFuncs.my_oerhms(connection.logonArea(), static_cast<int>(answer.rc), clientText,
                         static_cast<int>(kQueryErrorSize));
        clientText[kQueryErrorSize - 1] = '\0';
        answer.clientError = clientText;
        return answer;
    }
    answer.rc = 0;
    // A full fetch may have left rows unread, duplicates of keys seen here among them.
    if (rows >= capacity)
        return answer;
    std::set<Key> repeated;
    for (uint32_t r = 0; r < rows; ++r) {
        for (int k = 0; k < keyColumns; ++k)
            if (keyIndicators[k][r] != 0 || keyCodes[k][r] != 0)
                return answer; // a row whose key cannot be read could repeat any key
        const Key key = keyColumns == 1 ? keys[0][r] : SessionKey(keys[0][r], keys[1][r]);
        const bool good = indicators[r] == 0 && codes[r] == 0;
        auto [it, added] = answer.values.emplace(key, good ? &texts[r * kValueTextSize] : "");
        if (!added || !good)
            repeated.insert(key);
    }
    for (Key key : repeated)
        answer.values.erase(key);
    answer.usable = true;
    return answer;
}

struct Classified {
    size_t request;
    Key key;
};

void AnswerWithFailure(ValueRequest &request, const SharedAnswer &answer) {
    *request.fetched = FetchedValue{};
    request.fetched->fetchRc = answer.rc;
    request.fetched->clientError = answer.clientError;
    request.answered = true;
}

// Gives the shared query's values to its requests; a failure that found the connection
// lost goes to the first unanswered request of all, a failure of what the query reads
// leaves its requests to be run alone, any other failure (cancelled, timed out, a lock
// not granted) goes to every request the query was to answer, each of which would have
// met it alone.
void FanOut(const SharedAnswer &answer, const std::vector<Classified> &asked,
            std::vector<ValueRequest> &requests) {
    if (answer.rc == kLostConnection || answer.rc == kNoConnection) {
        for (ValueRequest &request : requests) {
            if (!request.answered) {
                AnswerWithFailure(request, answer);
                break;
            }
        }
        return;
    }
    if (FailsOnlyWhatItReads(answer.rc))
        return;
    if (answer.rc != 0) {
        for (const Classified &c : asked)
            if (!requests[c.request].answered)
                AnswerWithFailure(requests[c.request], answer);
        return;
    }
    if (!answer.usable)
        return;
    for (const Classified &c : asked) {
        ValueRequest &request = requests[c.request];
        auto it = answer.values.find(c.key);
        if (request.answered || it == answer.values.end())
            continue;
        *request.fetched = FetchedValue{};
        std::memcpy(request.fetched->text, it->second.c_str(), it->second.size() + 1);
        request.answered = true;
    }
}

// The unanswered requests, each as a statement of its own, in one call of obatch.
void RunAlone(OracleConnection &connection, std::vector<ValueRequest> &requests) {
    if (gFuncs.my_obatch == nullptr)
        return;
    std::vector<size_t> indices;
    std::vector<OciBatchStatement> batch;
    std::vector<char> errors;
    for (size_t i = 0; i < requests.size(); ++i)
        if (!requests[i].answered)
            indices.push_back(i);
    if (indices.empty())
        return;
    errors.assign(indices.size() * kQueryErrorSize, '\0');
    for (size_t n = 0; n < indices.size(); ++n) {
        ValueRequest &request = requests[indices[n]];
        *request.fetched = FetchedValue{};
        batch.push_back(OciBatchStatement{request.statement, request.fetched->text, kValueTextSize,
                                          0, 0, &errors[n * kQueryErrorSize],
                                          static_cast<int32_t>(kQueryErrorSize), request.turn,
                                          request.turnContext});
    }
    if (gFuncs.my_obatch(connection.logonArea(), batch.data(), static_cast<int>(batch.size())) != 0)
        return;
    for (size_t n = 0; n < indices.size(); ++n) {
        ValueRequest &request = requests[indices[n]];
        request.fetched->indicator = batch[n].indicator;
        request.fetched->fetchRc = batch[n].rc;
        if (batch[n].rc != 0) {
            errors[(n + 1) * kQueryErrorSize - 1] = '\0';
            request.fetched->clientError = &errors[n * kQueryErrorSize];
        }
        request.answered = true;
    }
}

} // namespace

bool ReadSystemStatisticStatement(const char *statement, int &statistic) {
    const char *p = statement;
    return SkipPrefix(p, kSystemPrefix) && ReadNumber(p, false, statistic) && *p == '\0';
}

bool ReadSessionStatisticStatement(const char *statement, int &statistic, int &sid) {
    const char *p = statement;
    return SkipPrefix(p, kSessionPrefix) && ReadNumber(p, false, statistic) &&
           SkipPrefix(p, kSidInfix) && ReadNumber(p, true, sid) && *p == '\0';
}

void FetchQueryValues(OracleConnection &connection, std::vector<ValueRequest> &requests) {
    std::vector<Classified> system, session;
    std::set<int> systemStatistics, sessionStatistics, sids;
    for (size_t i = 0; i < requests.size(); ++i) {
        int statistic = 0, sid = 0;
        if (ReadSystemStatisticStatement(requests[i].statement, statistic)) {
            system.push_back({i, statistic});
            systemStatistics.insert(statistic);
        } else if (ReadSessionStatisticStatement(requests[i].statement, statistic, sid)) {
            session.push_back({i, SessionKey(sid, statistic)});
            sessionStatistics.insert(statistic);
            sids.insert(sid);
        }
    }
    // A shared query answers its requests with values of one moment: their turn comes
    // together, just before it runs.
    auto turnOfAll = [&requests](const std::vector<Classified> &asked) {
        for (const Classified &c : asked)
            requests[c.request].TurnComes();
    };
    if (!system.empty()) {
        turnOfAll(system);
        FanOut(RunShared(connection,
                         "SELECT STATISTIC#, VALUE FROM V$SYSSTAT WHERE STATISTIC# IN (" +
                             JoinNumbers(systemStatistics) + ")",
                         1, systemStatistics.size() + 1),
               system, requests);
    }
    const size_t sessionRows = sids.size() * sessionStatistics.size();
    if (!session.empty() && sessionRows < kMaxSharedRows) {
        turnOfAll(session);
        FanOut(RunShared(connection,
                         "SELECT SID, STATISTIC#, VALUE FROM V$SESSTAT WHERE SID IN (" +
                             JoinNumbers(sids) + ") AND STATISTIC# IN (" +
                             JoinNumbers(sessionStatistics) + ")",
                         2, sessionRows + 1),
               session, requests);
    }
    RunAlone(connection, requests);
}
