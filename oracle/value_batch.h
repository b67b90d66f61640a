// The values of many single-value statements of one session in one round of work. The
// statements that the statistics objects build ("SELECT VALUE FROM V$SYSSTAT WHERE
// STATISTIC# = n" and "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = n AND SID = s") are
// answered by one query per view for all their statistics (and sessions), fanned out;
// the other statements go to the client's batch entry point (obatch) when it has one.
//
// Each statement gets exactly what it would get run alone through FetchQueryValue: the
// shared query only answers a statement whose statistic (and session) it returns once,
// with a value that fits; every other one, and every one when a shared query fails, is
// run as a statement of its own in the batch. A shared query that finds the connection
// lost gives its error to the first unanswered statement, the one that would have found
// the connection lost when run alone. A statement left unanswered (the client has no
// batch entry point) is for the caller to run alone.
#pragma once

#include "oracle/queries.h"

#include <vector>

class OracleConnection;

struct ValueRequest {
    const char *statement = nullptr; // in: the statement, run unchanged
    FetchedValue *fetched = nullptr; // out, when answered
    bool answered = false;
};

// Requests are in the order in which their statements would run alone. Writes no trace.
void FetchQueryValues(OracleConnection &connection, std::vector<ValueRequest> &requests);

// The statistic number (and SID) of a statement as the statistics objects build it, or
// false for any other text.
bool ReadSystemStatisticStatement(const char *statement, int &statistic);
bool ReadSessionStatisticStatement(const char *statement, int &statistic, int &sid);
