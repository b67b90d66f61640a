// The shipped dbgauge.cfg against the throwaway server: every statistic it names exists in
// V$STATNAME, and every custom counter passes the monitor's own check when the monitoring
// role picks it through the installed library.
#include "platform/config_store.h"
#include "tests/e2e/scenario.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::LinesStartingWith;

#define REQUIRE_SERVER()                                                                   \
    if (pgoci_test::server() == nullptr)                                                   \
    GTEST_SKIP() << "DBGAUGE_TEST_PG is not set"

const std::string kShipped = std::string(E2E_PREFIX) + "/dat/monitors/dbgauge.cfg";

// The Name keys of the sections "<prefix>0" .. "<prefix>(n-1)", n read from countKey,
// read the way the monitor reads the file.
std::vector<std::string> ConfiguredNames(const char *countKey, const std::string &prefix) {
    ConfigStore *store = new_config();
    config_add_ini_new_file_source(store, kShipped.c_str());
    const char *count = config_get_attrib_val(store, kShipped.c_str(), "V$ Monitor", countKey);
    std::vector<std::string> names;
    for (int i = 0; count != nullptr && i < std::atoi(count); ++i) {
        const std::string section = prefix + std::to_string(i);
        const char *name = config_get_attrib_val(store, kShipped.c_str(), section.c_str(), "Name");
        names.push_back(name ? name : "");
    }
    delete_config(store);
    return names;
}

std::string Quoted(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

TEST(ShippedConfig, EveryStatisticItNamesIsInVStatname) {
    REQUIRE_SERVER();
    const auto &db = *pgoci_test::server();
    const auto names = ConfiguredNames("Counters", "");
    ASSERT_FALSE(names.empty()) << kShipped << " names no statistic";
    pgoci_test::Logon logon(db.monitorUser, db.monitorPassword, db.connect);
    ASSERT_EQ(logon.rc, 0) << logon.errorText(logon.rc);
    for (const auto &name : names) {
        int32_t count = -1;
        int16_t indicator = 0;
        const int rc = pgoci_test::fetchInt(
            logon, "SELECT COUNT(*) FROM V$STATNAME WHERE NAME = " + Quoted(name), &count,
            &indicator);
        ASSERT_EQ(rc, 0) << logon.errorText(rc);
        EXPECT_EQ(count, 1) << "\"" << name << "\" is not a statistic of V$STATNAME";
    }
}

TEST(ShippedConfig, EveryCustomCounterPassesTheMonitorsCheck) {
    REQUIRE_SERVER();
    const auto &db = *pgoci_test::server();
    const auto names = ConfiguredNames("CustomCounters", "Custom");
    ASSERT_FALSE(names.empty()) << kShipped << " has no custom counter";
    e2e::Scenario scenario; // the installed prefix holds the shipped file
    scenario.UseClient(e2e::Client::Installed);
    scenario.SetEnv("DBGAUGE_PASSWORD", db.monitorPassword);
    std::vector<std::string> steps = {"init.browse", "login", db.monitorUser,
                                      "$DBGAUGE_PASSWORD", db.connect, "counters", "CUSTOM"};
    for (const auto &name : names)
        steps.insert(steps.end(), {"add", "CUSTOM", name, "x"});
    steps.push_back("terminate");
    auto run = scenario.Run("dbgauge_probe", steps);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_EQ(LinesStartingWith(run.out, "login"), std::vector<std::string>{"login rc=0"}) << run.err;
    std::vector<std::string> listed;
    for (const auto &line : LinesStartingWith(run.out, "counter "))
        listed.push_back(line.substr(line.find(' ', 8) + 1));
    std::vector<std::string> expected = names;
    expected.push_back("<null>");
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(LinesStartingWith(run.out, "add rc="),
              std::vector<std::string>(names.size(), "add rc=0"))
        << run.err;
    EXPECT_EQ(run.err, "") << "a refused custom counter is shown with its reason";
}

} // namespace
