// Statements for `dbgauge watch --measure` that give a value the first time they run (the
// trial that watch makes of every statement before its run) and fail in every later run,
// so that a test can show the failed samples of a run. A sequence of the test's own,
// which the monitoring role may use, counts the runs.
#pragma once

#include "tests/pgoci/test_support.h"

#include <unistd.h>

#include <string>

namespace e2e {

// "nextval('S')" of a new sequence S, unique to this process and call.
inline std::string NewRunCounter(const std::string &monitorUser) {
    static int made = 0;
    const std::string sequence =
        "e2e_runs_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    pgoci_test::adminExecute("DROP SEQUENCE IF EXISTS " + sequence);
    pgoci_test::adminExecute("CREATE SEQUENCE " + sequence);
    pgoci_test::adminExecute("GRANT USAGE ON SEQUENCE " + sequence + " TO " + monitorUser);
    return "nextval('" + sequence + "')";
}

// A statement of `value` that gives no row from its second run on (ORA-01403).
inline std::string NoRowAfterItsFirstRun(const std::string &monitorUser,
                                         const std::string &value = "1") {
    return "SELECT " + value + " FROM DUAL WHERE " + NewRunCounter(monitorUser) + " = 1";
}

// A statement that reads `query` from its second run on, as the server runs it then: a
// query of a table that does not exist fails with the server's own text.
inline std::string QueryAfterItsFirstRun(const std::string &monitorUser,
                                         const std::string &query) {
    std::string quoted;
    for (char c : query)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "SELECT CASE WHEN " + NewRunCounter(monitorUser) +
           " = 1 THEN 1 ELSE length(query_to_xml('" + quoted + "', false, false, '')::text) END";
}

} // namespace e2e
