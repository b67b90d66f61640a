// Statements for `dbgauge watch --measure` that give a value in the trial that watch makes
// of every statement before its run, and fail in the run, so that a test can show the
// failed samples of a run. The trial runs a statement once or twice within a moment (its
// activation starts the sampling thread, whose first cycle may run it before the trial's
// own pull); the run's cycles come at least one interval later. So a statement is "in
// the trial" within kTrialWindowMs of its first run, whose time a sequence of the test's
// own keeps (in milliseconds). The runs these statements are used in sample every second.
#pragma once

#include "tests/pgoci/test_support.h"

#include <unistd.h>

#include <string>

namespace e2e {

constexpr int kTrialWindowMs = 500;

// A condition that is true while the statement runs within kTrialWindowMs of its first
// run; each call makes a condition of its own.
inline std::string InTheTrial(const std::string &monitorUser) {
    static int made = 0;
    const std::string sequence =
        "e2e_first_run_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    pgoci_test::adminExecute("DROP SEQUENCE IF EXISTS " + sequence);
    pgoci_test::adminExecute("CREATE SEQUENCE " + sequence);
    pgoci_test::adminExecute("GRANT SELECT, UPDATE ON SEQUENCE " + sequence + " TO " +
                             monitorUser);
    const std::string now = "(extract(epoch FROM clock_timestamp()) * 1000)::bigint";
    const std::string firstRun = "(SELECT CASE WHEN is_called THEN last_value ELSE setval('" +
                                 sequence + "', " + now + ") END FROM " + sequence + ")";
    return "(" + now + " - " + firstRun + " < " + std::to_string(kTrialWindowMs) + ")";
}

// A statement of `value` that gives no row after the trial (ORA-01403).
inline std::string NoRowAfterTheTrial(const std::string &monitorUser,
                                      const std::string &value = "1") {
    return "SELECT " + value + " FROM DUAL WHERE " + InTheTrial(monitorUser);
}

// A statement that runs `query` after the trial, as the server runs it then: a query of
// a table that does not exist fails with the server's own text.
inline std::string QueryAfterTheTrial(const std::string &monitorUser,
                                      const std::string &query) {
    std::string quoted;
    for (char c : query)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "SELECT CASE WHEN " + InTheTrial(monitorUser) +
           " THEN 1 ELSE length(query_to_xml('" + quoted + "', false, false, '')::text) END";
}

} // namespace e2e
