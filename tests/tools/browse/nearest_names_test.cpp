// The names offered for a mistyped one, and picks checked against a browse tree.
#include "tools/browse/nearest_names.h"
#include "tools/browse/pick_check.h"
#include "tools/browse/picking.h"

#include <gtest/gtest.h>

namespace {

TEST(NearestNames, OffersTheClosestKnownNames) {
    const std::vector<std::string> counters = {"user commits", "user rollbacks", "logons current",
                                               "redo entries", "user calls"};
    struct Case {
        std::string wanted;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"user comits", {"user commits"}},
        {"USER COMMITS", {"user commits"}}, // case alone: the one name
        {"redo entires", {"redo entries"}},
        {"sessions", {}},                   // nothing near: nothing offered
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(browse::NearestNames(c.wanted, counters), c.expected);
    }
    EXPECT_EQ(browse::NearestNames("v$sysstat", {"V$SYSSTAT", "V$SESSTAT", "CUSTOM"}),
              std::vector<std::string>{"V$SYSSTAT"});
    EXPECT_EQ(browse::NearestNames("a", {"b", "c", "d", "e"}, 2),
              (std::vector<std::string>{"b", "c"}));
}

TEST(NearestNames, EditDistanceIgnoresCaseOnly) {
    EXPECT_EQ(browse::EditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(browse::EditDistance("V$SYSSTAT", "v$sysstat"), 0u);
    EXPECT_EQ(browse::EditDistance("", "abc"), 3u);
    EXPECT_EQ(browse::EditDistance("abc", ""), 3u);
    EXPECT_EQ(browse::DidYouMean({}), "");
    EXPECT_EQ(browse::DidYouMean({"a", "b", "c"}), "did you mean \"a\", \"b\" or \"c\"?");
}

TEST(PickCheck, NamesTheUnknownPartWithSuggestions) {
    const std::vector<browse::ObjectEntry> tree = {
        {"V$SYSSTAT", {"1/dbgauge", "1/postgres"}, {{"user commits", "", false}, {"logons current", "", false}}},
        {"V$SESSTAT", {"42/mon/psql"}, {{"session pga memory", "", false}}},
    };
    EXPECT_TRUE(browse::CheckPicks(tree, {"V$SYSSTAT/user commits/1/dbgauge",
                                          "V$SESSTAT/session pga memory/42/mon/psql"})
                    .empty());
    struct Case {
        std::string pick;
        std::vector<std::string> texts; // each must be in the one problem reported
    };
    const std::vector<Case> cases = {
        {"v$sysstat/user commits/1/dbgauge", {"no object \"v$sysstat\"", "did you mean \"V$SYSSTAT\"?"}},
        {"V$SYSSTAT/user comits/1/dbgauge", {"\"user comits\"", "did you mean \"user commits\"?"}},
        {"V$SYSSTAT/user commits/1/dbgaug", {"instance", "\"1/dbgauge\""}},
        {"V$SYSSTAT/user commits/9/elsewhere", {"instance", "\"9/elsewhere\""}},
        {"NOSUCH/x/y", {"no object \"NOSUCH\""}},
        {"V$SYSSTAT", {"is not OBJECT/COUNTER/INSTANCE"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        const auto problems = browse::CheckPicks(tree, {"V$SYSSTAT/user commits/1/dbgauge", c.pick});
        ASSERT_EQ(problems.size(), 1u);
        for (const std::string &text : c.texts)
            EXPECT_NE(problems[0].find(text), std::string::npos) << problems[0];
    }
}

// The statistics of the V$ objects are the server's: an unknown one is named as not a
// statistic of this server, with its version when it is known; a custom counter is the
// configuration's.
TEST(PickCheck, AnUnknownStatisticNamesTheServersVersion) {
    const std::vector<browse::ObjectEntry> tree = {
        {"V$SYSSTAT", {"1/db"}, {{"redo entries", "", false}, {"user commits", "", false}}},
        {"CUSTOM", {"Custom query"}, {{"backends", "", false}}},
    };
    EXPECT_EQ(browse::CheckPicks(tree, {"V$SYSSTAT/redo size/1/db"}, "PostgreSQL 13.23"),
              std::vector<std::string>{"pick \"V$SYSSTAT/redo size/1/db\": \"redo size\" is not a "
                                       "statistic of V$SYSSTAT on this server (PostgreSQL 13.23)"});
    EXPECT_EQ(browse::CheckPicks(tree, {"V$SYSSTAT/redo size/1/db"}),
              std::vector<std::string>{"pick \"V$SYSSTAT/redo size/1/db\": \"redo size\" is not a "
                                       "statistic of V$SYSSTAT on this server"});
    EXPECT_EQ(browse::CheckPicks(tree, {"V$SYSSTAT/user comits/1/db"}, "PostgreSQL 13.23"),
              std::vector<std::string>{"pick \"V$SYSSTAT/user comits/1/db\": \"user comits\" is "
                                       "not a statistic of V$SYSSTAT on this server (PostgreSQL "
                                       "13.23); did you mean \"user commits\"?"});
    EXPECT_EQ(browse::CheckPicks(tree, {"CUSTOM/backend/Custom query"}, "PostgreSQL 13.23"),
              std::vector<std::string>{"pick \"CUSTOM/backend/Custom query\": no counter of CUSTOM "
                                       "named \"backend\"; did you mean \"backends\"?"});
}

TEST(PickRecords, EachPickFindsItsOwnRecordInAnyOrder) {
    auto record = [](const std::string &name) {
        browse::PickedRecord r;
        r.presentationName = name;
        return r;
    };
    const std::vector<browse::PickedRecord> records = {
        record("user commits (V$SYSSTAT 1/dbgauge) per second"),
        record("logons current (V$SYSSTAT 1/dbgauge)"),
        record("commits (CUSTOM Custom query)"),
        record("also commits (CUSTOM Custom query)"),
    };
    struct Case {
        std::string pick;
        std::optional<size_t> record;
    };
    const std::vector<Case> cases = {
        {"V$SYSSTAT/logons current/1/dbgauge", 1},
        {"V$SYSSTAT/user commits/1/dbgauge", 0},
        {"CUSTOM/commits/Custom query", 2}, // not the one whose name only ends so
        {"CUSTOM/also commits/Custom query", 3},
        {"V$SYSSTAT/commits/1/dbgauge", std::nullopt}, // "user commits" is another counter
        {"V$SYSSTAT/logons current/2/dbgauge", std::nullopt},
        {"no pick", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        EXPECT_EQ(browse::RecordOfPick(records, c.pick), c.record);
    }
}

} // namespace
