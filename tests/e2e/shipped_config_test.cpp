// The shipped dbgauge.cfg against the throwaway server: every statistic it names exists in
// V$STATNAME, and every custom counter passes the monitor's own check when the monitoring
// role picks it through the installed library.
#include "platform/config_store.h"
#include "support/config_file.h"
#include "tests/e2e/scenario.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::LinesStartingWith;

// Skips the test instead of failing it when no server is configured; the caller's semicolon ends
// the statement.
#define REQUIRE_SERVER()                                                                   \
    if (pgoci_test::server() == nullptr)                                                   \
    GTEST_SKIP() << "DBGAUGE_TEST_PG is not set"

// The shipped file is read in the installed prefix itself, not in a scenario's copy.
const std::string kShipped = std::string(E2E_PREFIX) + "/dat/monitors/dbgauge.cfg";

// The Name keys of the sections "<prefix>0" .. "<prefix>(n-1)", n read from countKey,
// read the way the monitor reads the file.
std::vector<std::string> ConfiguredNames(const char *countKey, const std::string &prefix) {
    // A missing count gives no names, and a section without Name gives an empty string, so the
    // count is still kept. For example, CustomCounters=2 with prefix Custom reads the sections
    // Custom0 and Custom1.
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

// Doubles each single quote and wraps the text in quotes, so it's becomes 'it''s', a SQL string
// literal.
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
        // A count of 0 means the configured name is not a statistic; more than 1 would mean it is
        // ambiguous.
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
    // The password reaches the child through SetEnv, and the step names the variable, so the
    // password itself is not in the argument list.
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
    // The listing is expected to end with a <null> entry after the configured names.
    expected.push_back("<null>");
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(LinesStartingWith(run.out, "add rc="),
              std::vector<std::string>(names.size(), "add rc=0"))
        << run.err;
    EXPECT_EQ(run.err, "") << "a refused custom counter is shown with its reason";
}

// The counters of V$SYSSTAT as "dbgauge browse" prints them: each name with its
// description and whether it is a rate.
struct Listed {
    std::string name, description;
    bool rate = false;
};

// Indentation gives the structure: column 0 names an object, two spaces start a group, four spaces
// give a counter, and eight spaces give that counter's description. Only the group starting
// "counters (" under V$SYSSTAT is collected.
std::vector<Listed> ListedStatistics(const std::string &browse) {
    std::vector<Listed> listed;
    std::istringstream lines(browse);
    bool inSysstat = false, inCounters = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') {
            inSysstat = line == "V$SYSSTAT";
            inCounters = false;
        } else if (line.rfind("  ", 0) == 0 && line[2] != ' ') {
            inCounters = inSysstat && line.rfind("  counters (", 0) == 0;
        } else if (inCounters && line.rfind("        ", 0) == 0 && !listed.empty()) {
            listed.back().description = line.substr(8);
        } else if (inCounters && line.rfind("    ", 0) == 0) {
            const std::string mark = "  [rate]";
            // "    user commits  [rate]" gives the name "user commits" with rate true; the line
            // must be longer than the mark itself.
            const bool rate = line.size() > mark.size() &&
                              line.compare(line.size() - mark.size(), mark.size(), mark) == 0;
            listed.push_back({line.substr(4, line.size() - 4 - (rate ? mark.size() : 0)), "", rate});
        }
    }
    return listed;
}

bool Holds(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Every statistic the server lists says, in one short sentence of the shipped
// configuration, what it counts and in which unit: in browse, in the exposition's HELP and
// in the manual page.
TEST(ShippedConfig, EveryStatisticSaysWhatItCountsAndInWhichUnit) {
    REQUIRE_SERVER();
    const auto &db = *pgoci_test::server();
    e2e::Scenario scenario;
    scenario.UseClient(e2e::Client::Installed);
    scenario.SetEnv("DBGAUGE_PASSWORD", db.monitorPassword);
    const std::vector<std::string> logon = {"--server", db.connect, "--user", db.monitorUser};
    std::vector<std::string> args = {"browse"};
    args.insert(args.end(), logon.begin(), logon.end());
    const auto browse = scenario.Run("dbgauge", args);
    ASSERT_EQ(browse.exitCode, 0) << browse.err;
    const auto listed = ListedStatistics(browse.out);
    pgoci_test::Logon session(db.monitorUser, db.monitorPassword, db.connect);
    ASSERT_EQ(session.rc, 0);
    int32_t statistics = 0;
    ASSERT_EQ(pgoci_test::fetchInt(session, "SELECT COUNT(*) FROM V$STATNAME", &statistics, nullptr), 0);
    // Every row of V$STATNAME must appear once among browse's V$SYSSTAT counters.
    ASSERT_EQ(listed.size(), static_cast<size_t>(statistics)) << browse.out;

    std::ifstream manFile(std::string(E2E_PREFIX) + "/share/man/man1/dbgauge.1");
    std::stringstream man;
    man << manFile.rdbuf();
    for (const Listed &s : listed) {
        SCOPED_TRACE(s.name);
        const std::string &d = s.description;
        ASSERT_FALSE(d.empty());
        EXPECT_FALSE(Holds(d, "No description is configured")) << d;
        EXPECT_LE(d.size(), 160u) << "one short sentence";
        EXPECT_LT(d.size(), kDescriptionLimit);
        EXPECT_EQ(d.back(), '.');
        // The final period is cut off first, so ". " anywhere before it means a second sentence.
        EXPECT_FALSE(Holds(d.substr(0, d.size() - 1), ". ")) << "one sentence: " << d;
        // "per second" must appear exactly when browse marked the counter as a rate.
        EXPECT_EQ(Holds(d, "per second"), s.rate) << d;
        if (Holds(s.name, "(ms)")) {
            EXPECT_EQ(d.rfind("Milliseconds ", 0), 0u) << d;
        }
        if (Holds(s.name, "(bytes)") || s.name == "redo size") {
            EXPECT_TRUE(Holds(d, "Bytes ") || Holds(d, " bytes")) << d;
        }
        // The manual page must end a line with the name and a closing quote, then give the
        // description on the next line.
        EXPECT_TRUE(Holds(man.str(), "  " + s.name + "\"\n" + d + "\n")) << "the manual page";
    }

    // The exposition's HELP of a rate (exported as its running total), a value and a time
    // (exported in seconds) carries the same texts.
    args = {"watch", "--interval", "1", "--duration", "1", "--format", "openmetrics"};
    args.insert(args.end(), logon.begin(), logon.end());
    const std::vector<std::string> picked = {"user commits", "logons current",
                                             "checkpoint write time (ms)"};
    for (const std::string &name : picked)
        args.insert(args.end(), {"--pick", "V$SYSSTAT/" + name + "/1/" + db.database});
    const auto watch = scenario.Run("dbgauge", args);
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    for (const std::string &name : picked) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&name](const Listed &s) { return s.name == name; });
        ASSERT_NE(it, listed.end());
        const std::string help = "\"" + name + "\" of V$SYSSTAT";
        // The HELP line is found by the quoted name; the text up to its newline must contain
        // browse's description.
        const size_t line = watch.out.find(help);
        ASSERT_NE(line, std::string::npos) << watch.out;
        EXPECT_TRUE(Holds(watch.out.substr(line, watch.out.find('\n', line) - line),
                          it->description))
            << watch.out;
    }
}

} // namespace
