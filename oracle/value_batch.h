// The values of many single-value statements of one session in one round of work. The
// statements that the statistics objects build ("SELECT VALUE FROM V$SYSSTAT WHERE
// STATISTIC# = n" and "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = n AND SID = s") are
// answered by one query per view for all their statistics (and sessions), fanned out;
// the other statements go to the client's batch entry point (obatch) when it has one.
//
// Each statement gets exactly what it would get run alone through FetchQueryValue: the
// shared query only answers a statement whose statistic (and session) it returns once,
// with a value that fits; every other one is run as a statement of its own in the batch.
// When the shared query fails because of what it reads (a column the server does not
// have, a privilege missing, a value that cannot be read), every statement it was to
// answer is run alone, so that one broken source fails only its own statistics and the
// others keep their values. A shared query that finds the connection lost gives its
// error to the first unanswered statement, the one that would have found the connection
// lost when run alone; a shared query that fails otherwise (cancelled, timed out, a lock
// not granted) gives its error to every statement it was to answer, as each of them
// would have failed alone, without waiting that long again for each. A statement left
// unanswered (the client has no batch entry point) is for the caller to run alone.
//
// Each request's turn hook is called just before the query or statement that answers it
// runs, so that the caller can stamp each value with the time at which it was produced:
// statements in a batch run one after the other on the server.
#pragma once

#include "oracle/queries.h"

#include <vector>

class OracleConnection;

struct ValueRequest {
    const char *statement = nullptr; // in: the statement, run unchanged
    FetchedValue *fetched = nullptr; // out, when answered
    bool answered = false;
    // in, may be null: called with turnContext when the request's turn comes, again each
    // time it is run anew; the last call before its answer is the one that counts.
    void (*turn)(void *turnContext) = nullptr;
    void *turnContext = nullptr;

    void TurnComes() const {
        if (turn != nullptr)
            turn(turnContext);
    }
};

// Requests are in the order in which their statements would run alone. Writes no trace.
void FetchQueryValues(OracleConnection &connection, std::vector<ValueRequest> &requests);

// The statistic number (and SID) of a statement as the statistics objects build it, or
// false for any other text.
bool ReadSystemStatisticStatement(const char *statement, int &statistic);
bool ReadSessionStatisticStatement(const char *statement, int &statistic, int &sid);
