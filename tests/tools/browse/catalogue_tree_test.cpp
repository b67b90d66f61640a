// What browse prints of a tree: the marks of the per-session statistics that always read
// 0, and the JSON document's records, each with the pick that watch takes for it.
#include "tools/browse/catalogue_tree.h"
#include "tools/browse/session.h"
#include "tools/browse/session_statistics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using browse::SessionValues;

// What a print function writes, read back from a memory stream.
template <typename Print>
std::string Printed(Print print, const std::vector<browse::ObjectEntry> &tree) {
    char *text = nullptr;
    size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    print(out, tree);
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    return printed;
}

std::vector<browse::ObjectEntry> Tree() {
    browse::ObjectEntry sessions{"V$SESSTAT",
                                 {"101/monitor/host/psql", "102/[NULL]/[NULL]/[NULL]"},
                                 {{"logons current", "Sessions now.", false, SessionValues::Kept},
                                  {"user commits", "Commits.", true, SessionValues::AlwaysZero},
                                  {"enqueue deadlocks", "Deadlocks.", false, SessionValues::Unknown}}};
    browse::ObjectEntry custom{"CUSTOM",
                               {"Custom query"},
                               {{"a/b", "A slash.", false, SessionValues::NotPerSession}}};
    return {custom, sessions};
}

TEST(BrowseTree, MarksThePerSessionStatisticsThatAlwaysReadZero) {
    const std::string text = Printed(browse::PrintTree, Tree());
    EXPECT_NE(text.find("    logons current\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    user commits  [rate]  [always 0 per session]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    enqueue deadlocks  [0 in every session so far]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    a/b\n"), std::string::npos) << text;
}

TEST(BrowseTree, JsonHasEveryRecordWithTheExactPickWatchTakes) {
    const std::string json = Printed(
        [](std::FILE *out, const auto &tree) { browse::PrintJson(out, tree, "installed"); },
        Tree());
    EXPECT_EQ(json.rfind("{\"statistics_views\":\"installed\",\"objects\":[", 0), 0u) << json;
    // The objects as before, a per-session counter with always_zero.
    EXPECT_NE(json.find("{\"name\":\"user commits\",\"description\":\"Commits.\",\"rate\":true,"
                        "\"always_zero\":true}"),
              std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\":\"logons current\",\"description\":\"Sessions now.\","
                        "\"rate\":false,\"always_zero\":false}"),
              std::string::npos) << json;
    EXPECT_NE(json.find("\"rate\":false,\"always_zero\":null}"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\":\"a/b\",\"description\":\"A slash.\",\"rate\":false}"),
              std::string::npos) << json;
    // One record per object, counter and instance.
    EXPECT_NE(json.find("{\"object\":\"V$SESSTAT\",\"counter\":\"user commits\",\"instance\":"
                        "\"102/[NULL]/[NULL]/[NULL]\",\"pick\":"
                        "\"V$SESSTAT/user commits/102/[NULL]/[NULL]/[NULL]\",\"rate\":true,"
                        "\"always_zero\":true}"),
              std::string::npos) << json;
    size_t records = 0;
    for (size_t at = json.find("{\"object\":"); at != std::string::npos;
         at = json.find("{\"object\":", at + 1))
        ++records;
    EXPECT_EQ(records, 1u + 3u * 2u);
    // A counter whose name holds "/" cannot be picked by name: its pick is null.
    EXPECT_NE(json.find("\"counter\":\"a/b\",\"instance\":\"Custom query\",\"pick\":null"),
              std::string::npos) << json;
}

// Every pick read back by watch's parser names the same object, counter and instance.
TEST(BrowseTree, APickReadsBackAsItsParts) {
    struct Case {
        std::string object, counter, instance;
        bool pickable;
    };
    const Case cases[] = {
        {"V$SYSSTAT", "user commits", "1/shop", true},
        {"V$SESSTAT", "session connect time (ms)", "57/app/10.0.0.5/my/program", true},
        {"CUSTOM", "active sessions", "Custom query", true},
        {"CUSTOM", "per/slash", "Custom query", false},
        {"OBJ/ECT", "x", "y", false},
    };
    for (const Case &c : cases) {
        const std::string pick = browse::PickOf(c.object, c.counter, c.instance);
        EXPECT_EQ(!pick.empty(), c.pickable) << pick;
        if (pick.empty())
            continue;
        std::string object, counter, instance;
        ASSERT_TRUE(browse::ParsePick(pick, object, counter, instance));
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(counter, c.counter);
        EXPECT_EQ(instance, c.instance);
    }
}

// A statistic of V$SYSSTAT that was read once is marked when the server cannot give it,
// with why; the JSON document gives "unreadable" on the counters and records of the
// statistics read, null for those the server gives. A per-session statistic whose check
// could not run is marked not known.
TEST(BrowseTree, MarksTheStatisticsTheServerCannotGive) {
    const std::string why = "42703 (ORA-00904): column w.no_such_column does not exist";
    browse::CounterEntry size{"redo size", "WAL bytes.", true};
    size.readability = browse::Readability::Unreadable;
    size.unreadable = why;
    browse::CounterEntry commits{"user commits", "Commits.", true};
    commits.readability = browse::Readability::Read;
    browse::CounterEntry perSession{"redo size", "WAL bytes.", true, SessionValues::NotTold};
    const std::vector<browse::ObjectEntry> tree = {
        {"V$SESSTAT", {"101/monitor/host/psql"}, {perSession}},
        {"V$SYSSTAT", {"1/db"}, {size, commits}},
    };
    const std::string text = Printed(browse::PrintTree, tree);
    EXPECT_NE(text.find("    redo size  [rate]  [cannot be read: " + why + "]\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("    user commits  [rate]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    redo size  [rate]  [per session: not known]\n"), std::string::npos)
        << text;
    EXPECT_EQ(browse::UnreadableStatistics(tree), std::vector<std::string>{"redo size"});

    const std::string json = Printed(
        [](std::FILE *out, const auto &t) { browse::PrintJson(out, t, "installed"); }, tree);
    EXPECT_NE(json.find("{\"name\":\"redo size\",\"description\":\"WAL bytes.\",\"rate\":true,"
                        "\"unreadable\":\"" + why + "\"}"),
              std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\":\"user commits\",\"description\":\"Commits.\",\"rate\":true,"
                        "\"unreadable\":null}"),
              std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\":\"redo size\",\"description\":\"WAL bytes.\",\"rate\":true,"
                        "\"always_zero\":null}"),
              std::string::npos) << json;
    EXPECT_NE(json.find("\"pick\":\"V$SYSSTAT/redo size/1/db\",\"rate\":true,\"unreadable\":\"" +
                        why + "\"}"),
              std::string::npos) << json;
}

// What a check's value says: 2 or 3 (a session reads it) kept, 1 (only the server counts
// it) always 0, 0 (nothing counted anywhere) not known; the check reads both views.
TEST(SessionStatistics, CheckValuesAndStatement) {
    EXPECT_EQ(browse::SessionValuesOf(3), SessionValues::Kept);
    EXPECT_EQ(browse::SessionValuesOf(2), SessionValues::Kept);
    EXPECT_EQ(browse::SessionValuesOf(1), SessionValues::AlwaysZero);
    EXPECT_EQ(browse::SessionValuesOf(0), SessionValues::Unknown);
    const std::string statement = browse::SessionValuesStatement(44);
    EXPECT_EQ(statement.rfind("1SELECT ", 0), 0u) << statement;
    EXPECT_NE(statement.find("FROM V$SESSTAT WHERE STATISTIC# = 44 AND VALUE <> 0"),
              std::string::npos) << statement;
    EXPECT_NE(statement.find("FROM V$SYSSTAT WHERE STATISTIC# = 44 AND VALUE <> 0"),
              std::string::npos) << statement;
    EXPECT_LT(statement.size(), 511u) << "a value string holds at most 511 bytes";
}

} // namespace
