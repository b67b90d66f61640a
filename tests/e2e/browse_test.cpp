// Browsing through the installed library's C ABI against the throwaway server: the
// objects, their counters and instances, custom counter tests, picks and browse records.
// Each test runs the browse probe in a fresh process with its own copy of the
// installation and a role of its own whose schema shadows the views with tables.
#include "oracle/logon_string.h"
#include "tests/e2e/installed_catalogue.h"
#include "tests/e2e/scenario.h"
#include "tests/e2e/test_role.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using e2e::Client;
using e2e::LinesStartingWith;
using e2e::Scenario;

// Dereferences the shared server without a check, so every caller must first pass REQUIRE_SERVER;
// StatisticNames and the role logins rely on that order.
const pgoci_test::Server &Db() { return *pgoci_test::server(); }

// Expands to a bare if statement whose GTEST_SKIP returns from the test body, so it must stand
// alone as the first statement of a test, never inside an unbraced if/else of its own.
#define REQUIRE_SERVER()                                                                   \
    if (pgoci_test::server() == nullptr)                                                   \
    GTEST_SKIP() << "DBGAUGE_TEST_PG is not set"

using e2e::Message;
using e2e::Role;

// Every test gets its own scenario running the installed client; the config is written even when
// empty, so a probe started from it always finds a configuration file, empty or not.
Scenario RealScenario(const std::string &config = "") {
    Scenario scenario;
    scenario.UseClient(Client::Installed);
    scenario.WriteConfig(config);
    return scenario;
}

// Flattens step groups in order into one argument list for the probe, e.g. {{"init.browse"},
// {"counters", "V$SYSSTAT"}} gives three arguments; role.Login() groups slot in wherever a logon
// step is wanted.
std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> groups) {
    std::vector<std::string> steps;
    for (const auto &group : groups)
        steps.insert(steps.end(), group.begin(), group.end());
    return steps;
}

// Keeps what follows the first space at or after the prefix's end, so "counter 12 user commits"
// with prefix "counter " yields "user commits" and "counter 40 <null>" yields "<null>"; header
// lines "counters ..." never match the prefix because of its trailing space.
std::vector<std::string> Values(const std::string &out, const std::string &prefix) {
    std::vector<std::string> values;
    for (const auto &line : LinesStartingWith(out, prefix))
        values.push_back(line.substr(line.find(' ', prefix.size()) + 1));
    return values;
}

// The statistic names of V$STATNAME in statistic-number order, as the database has them.
std::vector<std::string> StatisticNames(const Role &role) {
    // Counts the rows, then fetches each name by STATISTIC# from 0 to count-1, so names[i] is the
    // statistic numbered i; later tests build "STATISTIC# = 2" expectations from names[2] on that
    // basis.
    pgoci_test::Logon logon(role.name, role.password, Db().connect);
    int32_t count = 0;
    int16_t indicator = 0;
    EXPECT_EQ(pgoci_test::fetchInt(logon, "SELECT COUNT(*) FROM V$STATNAME", &count, &indicator), 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        pgoci_test::fetchText(logon,
                              "SELECT NAME FROM V$STATNAME WHERE STATISTIC# = " + std::to_string(i),
                              &name, &indicator);
        names.push_back(name);
    }
    return names;
}

// Needs no server: nothing here logs on, so object names come from the library alone and lookups
// are tested for exact case (V$SYSSTAT, not v$sysstat); the listing runs from -1 to n to show both
// out-of-range ends give null.
TEST(Browse, ObjectsInOrderFoundCaseSensitively) {
    Scenario scenario = RealScenario();
    auto run = scenario.Run("dbgauge_probe",
                            {"init.browse", "objects", "counters", "v$sysstat", "instances",
                             "Custom", "misc", "desc", "no such counter", "terminate"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "object"),
              (std::vector<std::string>{"objects n=3", "object -1 <null>", "object 0 V$SYSSTAT",
                                        "object 1 V$SESSTAT", "object 2 CUSTOM",
                                        "object 3 <null>"}));
    // Unknown names (a case differs) count nothing and give no entry.
    EXPECT_EQ(LinesStartingWith(run.out, "counter"),
              (std::vector<std::string>{"counters v$sysstat n=0", "counter 0 <null>"}));
    EXPECT_EQ(LinesStartingWith(run.out, "instance"),
              (std::vector<std::string>{"instances Custom n=0", "instance 0 <null>"}));
    // The probe's misc step asks for a rate of 7 and expects -1; it also frees a null place and
    // expects it to stay null.
    EXPECT_EQ(LinesStartingWith(run.out, "rate=")[0], "rate=-1");
    EXPECT_EQ(LinesStartingWith(run.out, "free=")[0], "free=null");
    EXPECT_EQ(LinesStartingWith(run.out, "desc")[0], "desc [" + Message(-95003) + "]");
}

// Every step runs before any login, so the lists are empty, the pick is refused and the browse
// with no callback steps between "L" and "end" still succeeds.
TEST(Browse, WithoutLogonListsAreEmptyAndNothingCrashes) {
    Scenario scenario = RealScenario();
    auto run = scenario.Run("dbgauge_probe",
                            {"init.browse", "counters", "V$SYSSTAT", "instances", "V$SESSTAT",
                             "instances", "V$SYSSTAT", "add", "V$SYSSTAT", "x", "y", "browse",
                             "L", "end", "terminate"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "counters V$SYSSTAT")[0], "counters V$SYSSTAT n=0");
    EXPECT_EQ(LinesStartingWith(run.out, "instances V$SESSTAT")[0], "instances V$SESSTAT n=0");
    EXPECT_EQ(LinesStartingWith(run.out, "instances V$SYSSTAT")[0], "instances V$SYSSTAT n=0");
    // Without a session the counter list cannot be read, so no pick can say which
    // statistic it measures: it is refused with the reason, and nothing is recorded.
    EXPECT_EQ(LinesStartingWith(run.out, "add rc=")[0], "add rc=-1");
    // A browse with nothing picked succeeds but hands back no record array and leaves the message
    // buffer and its guard bytes untouched.
    EXPECT_EQ(LinesStartingWith(run.out, "browse")[0],
              "browse rc=0 count=0 records=null guard=ok message=[]");
    EXPECT_NE(run.err.find("The counters of V$SYSSTAT cannot be listed"), std::string::npos)
        << run.err;
}

// The role has no tables of its own, so V$STATNAME here is the real view; TAV_PT_TRACE=1 is set so
// that each fetch is traced on standard error, which the count at the end of the test reads.
TEST(Browse, CountersAreTheStatisticNamesLoadedOnceUntilABrowse) {
    REQUIRE_SERVER();
    Role role("browse_counters");
    const std::vector<std::string> names = StatisticNames(role);
    ASSERT_GT(names.size(), 10u);
    Scenario scenario = RealScenario();
    scenario.SetEnv("TAV_PT_TRACE", "1");
    auto run = scenario.Run(
        "dbgauge_probe",
        Steps({{"init.browse"}, role.Login(), {"counters", "V$SYSSTAT", "counters", "V$SYSSTAT"},
               // A failed browse keeps the lists; a successful one drops them.
               {"browse", "L", "login", role.name, "wrong", Db().connect, "end"},
               {"counters", "V$SYSSTAT", "browse", "L"}, role.Login(), {"end"},
               role.Login(), {"counters", "V$SYSSTAT", "counters", "V$SESSTAT", "terminate"}}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Five listings: two before the failed browse, one after it, and V$SYSSTAT then V$SESSTAT
    // after the successful one; each must show every statistic name.
    const auto counts = LinesStartingWith(run.out, "counters ");
    ASSERT_EQ(counts.size(), 5u);
    for (const auto &line : counts)
        EXPECT_EQ(line.substr(line.find("n=")), "n=" + std::to_string(names.size()));
    std::vector<std::string> listed = Values(run.out, "counter ");
    // Each listing ends with the entry at n, which does not exist.
    std::vector<std::string> expected;
    for (int copy = 0; copy < 5; ++copy) {
        expected.insert(expected.end(), names.begin(), names.end());
        expected.push_back("<null>");
    }
    EXPECT_EQ(listed, expected);
    // V$SYSSTAT loaded before and after the browse, V$SESSTAT once: three name fetches.
    size_t fetches = 0;
    // Advances one byte past each match so a trace line is counted once; three hits means the
    // second and third listings before the successful browse reused the first load.
    for (size_t at = 0; (at = run.err.find("fetch query=SELECT STATISTIC#, NAME FROM V$STATNAME rc=", at)) !=
                        std::string::npos;
         ++at)
        ++fetches;
    EXPECT_EQ(fetches, 3u) << run.err;
}

// The role's tables shadow the session, process and instance views, so the instance texts are
// fully controlled; session 39 points at no listed process and is expected to be left out, giving
// n=3 rather than 4.
TEST(Browse, InstancesShowPlaceholdersForNullColumnsAndCutLongTexts) {
    REQUIRE_SERVER();
    Role role("browse_instances");
    role.Table("v$process", "addr text", {"'P1'"});
    role.Table("v$session", "sid int, username text, terminal text, program text, paddr text",
               {"37, NULL, NULL, NULL, 'P1'", "38, 'alice', 'host1', 'psql', 'P1'",
                "39, 'gone', 'x', 'y', 'NO PROCESS'",
                "41, repeat('u', 40), repeat('t', 20), repeat('p', 70), 'P1'"});
    role.Table("v$instance", "instance_number int, instance_name text", {"1, NULL", "2, 'db2'"});
    Scenario scenario = RealScenario();
    auto run = scenario.Run("dbgauge_probe",
                            Steps({{"init.browse"}, role.Login(),
                                   {"instances", "V$SESSTAT", "instances", "V$SYSSTAT",
                                    "instances", "CUSTOM", "terminate"}}));
    // Expected texts: null columns become [SYS], [SYSTEM] and [NULL] placeholders, long texts are
    // cut to 31, 15 and 63 bytes, and CUSTOM with nothing configured lists one entry holding
    // message -95006.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "instance"),
              (std::vector<std::string>{
                  "instances V$SESSTAT n=3", "instance 0 37/[SYS]/[SYSTEM]/[NULL]",
                  "instance 1 38/alice/host1/psql",
                  "instance 2 41/" + std::string(31, 'u') + "/" + std::string(15, 't') + "/" +
                      std::string(63, 'p'),
                  "instance 3 <null>", "instances V$SYSSTAT n=2", "instance 0 1/[NULL]",
                  "instance 1 2/db2", "instance 2 <null>", "instances CUSTOM n=1",
                  "instance 0 " + Message(-95006), "instance 1 <null>"}));
}

// Each case adds one pick inside a single browse; only the accepted ones return a record, whose
// value is compared with the statement expected from the statistic number and the session id.
TEST(Browse, StatementsOfTheStatisticsObjects) {
    REQUIRE_SERVER();
    Role role("browse_statements");
    const std::vector<std::string> names = StatisticNames(role);
    ASSERT_GT(names.size(), 2u);
    Scenario scenario = RealScenario();
    struct Case {
        std::string object, counter, instance, statement;
    };
    // An empty statement: the pick is refused, since it would measure nothing (or another
    // statistic than the one it names).
    const std::vector<Case> cases = {
        {"V$SYSSTAT", names[0], "anything", "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0"},
        {"V$SESSTAT", names[2], "37/alice/t/p",
         "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 2 AND SID = 37"},
        {"V$SESSTAT", names[1], "no slash", ""},
        // Only a decimal integer is taken from an instance name: nothing else reaches SQL.
        {"V$SESSTAT", names[1], "1 OR 1=1; DROP TABLE x/u/t/p", ""},
        {"V$SYSSTAT", "no such statistic", "1/db", ""},
        {"V$SESSTAT", "no such statistic", "1/u/t/p", ""},
    };
    // The adds sit between "browse L" and "end", so the probe runs them inside the browse callback
    // and the one browse returns all their records.
    std::vector<std::string> steps = Steps({{"init.browse"}, role.Login()});
    steps.insert(steps.end(), {"browse", "L"});
    for (const auto &c : cases)
        steps.insert(steps.end(), {"add", c.object, c.counter, c.instance});
    steps.insert(steps.end(), {"end", "terminate"});
    auto run = scenario.Run("dbgauge_probe", steps);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> values;
    // Takes the text between "value=[" and "] name="; values and expectations are both sorted
    // because records come back in key order, not in the order of the adds.
    for (const auto &line : LinesStartingWith(run.out, "record "))
        values.push_back(line.substr(line.find("value=[") + 7, line.find("] name=") - line.find("value=[") - 7));
    std::vector<std::string> expected, adds;
    for (const auto &c : cases) {
        if (!c.statement.empty())
            expected.push_back("1" + c.statement);
        adds.push_back(c.statement.empty() ? "add rc=-1" : "add rc=0");
    }
    std::sort(values.begin(), values.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(values, expected);
    EXPECT_EQ(LinesStartingWith(run.out, "add rc="), adds);
    EXPECT_NE(run.err.find("\"no slash\" is not a session of V$SESSTAT"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\"no such statistic\" is not a counter of V$SYSSTAT"),
              std::string::npos)
        << run.err;
}

// Each configured custom query is run once when it is added; only the case yielding one row with
// one numeric column is accepted, and each refusal names its cause.
TEST(Browse, CustomCountersAreTestRunBeforeTheyAreAccepted) {
    REQUIRE_SERVER();
    Role role("browse_custom");
    role.Table("one_row", "n int, t text", {"5, 'five'"});
    role.Table("no_rows", "n int");
    role.Table("two_rows", "n int", {"1", "2"});
    struct Case {
        std::string name, query;
        int rc;
        std::string message; // shown on standard error as "caption: message"
    };
    const std::vector<Case> cases = {
        {"one number", "SELECT n FROM one_row", 0, ""},
        {"two columns", "SELECT n, n FROM one_row", -1, ""},
        {"text column", "SELECT t FROM one_row", -1, ""},
        {"no row", "SELECT n FROM no_rows", -1, ""},
        {"two rows", "SELECT n FROM two_rows", -1, ""},
        {"non-query", "DELETE FROM one_row", -1, ""},
        {"missing table", "SELECT n FROM missing_table", -1, ""},
    };
    // Builds e.g. "CustomCounters=7" followed by "[Custom0]\nName=one number\nQuery=SELECT n FROM
    // one_row" for each case, in case order, which is also the expected counter listing order.
    std::string config = "[V$ Monitor]\nCustomCounters=" + std::to_string(cases.size()) + "\n";
    for (size_t j = 0; j < cases.size(); ++j)
        config += "[Custom" + std::to_string(j) + "]\nName=" + cases[j].name +
                  "\nQuery=" + cases[j].query + "\n";
    Scenario scenario = RealScenario(config);
    std::vector<std::string> steps = Steps({{"init.browse"}, role.Login(), {"counters", "CUSTOM"}});
    for (const auto &c : cases)
        steps.insert(steps.end(), {"add", "CUSTOM", c.name, "x"});
    // An eighth add names a counter absent from the config, giving the last expected rc=-1 and the
    // seventh line on standard error.
    steps.insert(steps.end(), {"add", "CUSTOM", "not configured", "x", "terminate"});
    auto run = scenario.Run("dbgauge_probe", steps);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<std::string> counters;
    for (const auto &c : cases)
        counters.push_back(c.name);
    counters.push_back("<null>");
    EXPECT_EQ(Values(run.out, "counter "), counters);
    std::vector<std::string> results;
    for (const auto &line : LinesStartingWith(run.out, "add rc="))
        results.push_back(line);
    EXPECT_EQ(results, (std::vector<std::string>{"add rc=0", "add rc=-1", "add rc=-1", "add rc=-1",
                                                 "add rc=-1", "add rc=-1", "add rc=-1",
                                                 "add rc=-1"}));
    // Each refusal is shown once, with the message that says what is wrong.
    const std::string caption = Message(-95002) + ": ";
    // Seven lines: the six refused queries plus the unconfigured name, each shown once; the
    // accepted query shows none.
    const auto shown = LinesStartingWith(run.err, caption);
    ASSERT_EQ(shown.size(), 7u) << run.err;
    EXPECT_EQ(shown[0], caption + Message(-95009, {"two columns", "SELECT n, n FROM one_row"}));
    EXPECT_EQ(shown[1], caption + Message(-95010, {"text column", "SELECT t FROM one_row", "1"}));
    EXPECT_EQ(shown[2], caption + Message(-95011, {"no row", "SELECT n FROM no_rows"}));
    EXPECT_EQ(shown[3], caption + Message(-95012, {"two rows", "SELECT n FROM two_rows"}));
    EXPECT_EQ(shown[4], caption + Message(-95008, {"non-query", "DELETE FROM one_row"}));
    // The offset and server text of -95007 depend on the server, so marker strings fill those
    // arguments and only the wording before the offset is compared exactly; the error code and
    // relation text are then checked separately.
    const std::string missing = Message(-95007, {"missing table", "SELECT n FROM missing_table",
                                                 "@OFFSET@", "@TEXT@"});
    const std::string prefix = caption + missing.substr(0, missing.find("@OFFSET@"));
    EXPECT_EQ(shown[5].rfind(prefix, 0), 0u) << shown[5];
    EXPECT_NE(shown[5].find("ORA-00942"), std::string::npos) << shown[5];
    EXPECT_NE(shown[5].find("relation \"missing_table\" does not exist"), std::string::npos)
        << shown[5];
    EXPECT_NE(shown[6].find("\"not configured\" is not configured"), std::string::npos) << shown[6];
}

// The config makes names[2] a rate counter with its own description and adds one custom query; all
// seven adds run inside one browse logged as LOGON-1, and the repeated V$SYSSTAT pick is accepted
// yet yields no fourth record.
TEST(Browse, RecordsCarryEveryFieldInKeyOrder) {
    REQUIRE_SERVER();
    Role role("browse_records");
    role.Table("one_row", "n int", {"5"});
    const std::vector<std::string> names = StatisticNames(role);
    const std::string rateCounter = names[2];
    const std::string plainCounter = names[1];
    Scenario scenario = RealScenario(
        "[V$ Monitor]\nCounters=1\nCustomCounters=1\n[0]\nName=" + rateCounter +
        "\nDescription=Commits per second.\nIsRate=1\n[Custom0]\nName=five\nQuery=SELECT n FROM "
        "one_row\n");
    // 256 bytes is one more than fits a key and 255 exactly fits, so both sides of the limit are
    // tried, as counter name and as instance name.
    const std::string longName(256, 'n'), longestName(255, 'n');
    auto run = scenario.Run(
        "dbgauge_probe",
        Steps({{"init.browse", "browse", "LOGON-1"}, role.Login(),
               {"add", "V$SYSSTAT", rateCounter, "1/db", "add", "CUSTOM", "five", "one",
                "add", "V$SESSTAT", plainCounter, "37/a/b/c", "add", "V$SYSSTAT", rateCounter,
                "1/db", "add", "V$SYSSTAT", longName, "1/db", "add", "V$SYSSTAT", "c", longName,
                "add", "V$SESSTAT", longestName, "5/a/b/c", "end", "terminate"}}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Names of 256 bytes do not fit a key; a 255-byte name fits but is no statistic.
    EXPECT_EQ(LinesStartingWith(run.out, "add rc="),
              (std::vector<std::string>{"add rc=0", "add rc=0", "add rc=0", "add rc=0",
                                        "add rc=-1", "add rc=-1", "add rc=-1"}));
    EXPECT_EQ(LinesStartingWith(run.out, "browse")[0],
              "browse rc=0 count=3 records=set guard=ok message=[]");
    // Every record is expected to carry the logon string that the role, the server's connect text
    // and the password give.
    const std::string conn = LogonStringOf(role.name, Db().connect, role.password);
    // Builds one expected probe line; logon is the browse's own argument and the field at offset
    // 2560 is expected to hold 3 in every record.
    auto record = [&](int i, const std::string &value, const std::string &name,
                      const std::string &desc, int rate) {
        return "record " + std::to_string(i) + " value=[" + value + "] name=[" + name +
               "] desc=[" + desc + "] logon=[LOGON-1] three=3 conn=[" + conn +
               "] rate=" + std::to_string(rate);
    };
    // Neither the custom counter nor the V$SESSTAT pick has a configured description, so both are
    // expected to show catalogue message -95003.
    const std::string defaultDesc = Message(-95003);
    // Keys order by the object name's length first: CUSTOM, V$SESSTAT, V$SYSSTAT.
    EXPECT_EQ(LinesStartingWith(run.out, "record "),
              (std::vector<std::string>{
                  record(0, "1SELECT n FROM one_row", Message(-95005, {"five (CUSTOM one)"}),
                         defaultDesc, 0),
                  record(1, "1SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 1 AND SID = 37",
                         Message(-95005, {plainCounter + " (V$SESSTAT 37/a/b/c)"}), defaultDesc, 0),
                  record(2, "2SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 2",
                         Message(-95004, {rateCounter + " (V$SYSSTAT 1/db)"}), "Commits per second.",
                         1)}));
}

// The first browse logs on and picks, then logs on with a wrong password inside its callback; it
// is expected to fail with ORA-01017 yet keep the pick, which the second browse returns under its
// own logon L2.
TEST(Browse, FailedLogonInsideTheCallbackKeepsThePicks) {
    REQUIRE_SERVER();
    Role role("browse_failed_logon");
    Scenario scenario = RealScenario();
    auto run = scenario.Run(
        "dbgauge_probe",
        Steps({{"init.browse", "browse", "L1"}, role.Login(),
               {"add", "V$SYSSTAT", "user commits", "1/db", "login", role.name, "wrong",
                Db().connect, "end"},
               {"browse", "L2"}, role.Login(), {"end", "browse", "L3", "end", "terminate"}}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto browses = LinesStartingWith(run.out, "browse");
    ASSERT_EQ(browses.size(), 3u) << run.out;
    EXPECT_EQ(browses[0].rfind("browse rc=-1 count=0 records=null guard=ok message=[", 0), 0u)
        << browses[0];
    EXPECT_NE(browses[0].find("ORA-01017"), std::string::npos) << browses[0];
    // The second browse adds nothing itself, so its single record can only be the pick made during
    // the failed one.
    EXPECT_EQ(browses[1], "browse rc=0 count=1 records=set guard=ok message=[]");
    const auto records = LinesStartingWith(run.out, "record 0 ");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("] logon=[L2] "), std::string::npos) << records[0];
    // The successful browse emptied the picks.
    EXPECT_EQ(browses[2], "browse rc=0 count=0 records=null guard=ok message=[]");
}

} // namespace
