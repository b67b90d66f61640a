// What dbgauge check says of the statistics it read once, and of the server's version: the
// statistics that fail with one text grouped under it, a text of one statistic beside its
// name, and a major version outside those dbgauge was tested with said to be so.
#include "tools/run/server_version.h"
#include "tools/run/statistics_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using watch::UnreadStatistic;

// Shared by three of the statistics below, so their failures carry the same text and fall into one
// group.
constexpr const char *kColumn = "42703 (ORA-00904): column w.no_such_column does not exist";

TEST(StatisticsReport, AllReadIsOneLine) {
    // With nothing unread, the report is the count line alone, with the read count equal to the
    // total.
    EXPECT_EQ(watch::StatisticsReport(57, {}), "Statistics:        57 of 57 read\n");
}

TEST(StatisticsReport, GroupsTheStatisticsThatFailWithOneText) {
    const std::vector<UnreadStatistic> unread = {
        {"redo entries", kColumn},
        {"database size (bytes)", "42501 (ORA-01031): permission denied"},
        {"redo size", kColumn},
        {"redo writes", kColumn},
    };
    // The expected groups put the kColumn one first, the first text seen, with its names in the
    // order they were given; the permission failure forms a group of one.
    const auto groups = watch::GroupByText(unread);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].text, kColumn);
    EXPECT_EQ(groups[0].names, (std::vector<std::string>{"redo entries", "redo size", "redo writes"}));
    EXPECT_EQ(groups[1].names, (std::vector<std::string>{"database size (bytes)"}));
    // Four unread of 57 leaves 53 read. A group of several gives its count and text on one line
    // and its names indented below; a group of one puts its name before the text on a single line.
    EXPECT_EQ(watch::StatisticsReport(57, unread),
              std::string("Statistics:        53 of 57 read\n"
                          "  3 cannot be read: ") + kColumn + "\n"
                  "    redo entries, redo size, redo writes\n"
                  "  database size (bytes) cannot be read: 42501 (ORA-01031): permission denied\n");
}

TEST(StatisticsReport, WrapsTheNamesOfAGroupBeforeTheWidth) {
    std::vector<UnreadStatistic> unread;
    for (int i = 0; i < 40; ++i)
        unread.push_back({"statistic number " + std::to_string(i), kColumn});
    // The third argument is the width; forty names of about twenty characters each cannot share
    // one line of 60.
    const std::string report = watch::StatisticsReport(40, unread, 60);
    std::istringstream lines(report);
    std::string line, names;
    std::getline(lines, line);
    EXPECT_EQ(line, "Statistics:        0 of 40 read");
    std::getline(lines, line);
    EXPECT_EQ(line, std::string("  40 cannot be read: ") + kColumn);
    size_t count = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 60u) << line;
        // rfind with position 0 tests for a prefix: each wrapped line starts with the four-space
        // indent and a whole name.
        EXPECT_EQ(line.rfind("    statistic number ", 0), 0u) << line;
        names += line.substr(4) + " ";
        ++count;
    }
    EXPECT_GT(count, 1u);
    // Joining the lines with a space restores the list, so each name must appear followed by a
    // comma and a space, and the last by the space alone; the separator also keeps statistic
    // number 1 from matching inside 10 to 19.
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(names.find("statistic number " + std::to_string(i) + (i < 39 ? ", " : " ")),
                  std::string::npos) << i;
}

TEST(ServerVersion, NamesTheVersionAndSaysWhenItWasNotTested) {
    EXPECT_EQ(watch::MajorOf("15.4"), 15);
    // An empty version gives major 0 and an empty server name.
    EXPECT_EQ(watch::MajorOf(""), 0);
    EXPECT_EQ(watch::ServerName(""), "");
    EXPECT_EQ(watch::ServerVersionText("13.23"), "PostgreSQL 13.23");
    EXPECT_EQ(watch::ServerVersionText("18.0"), "PostgreSQL 18.0");
    // 13 to 18 is the tested range: 18.0 sits inside it, 19.1 above it gets the newer note, and
    // 12.22 below it the older one.
    EXPECT_EQ(watch::ServerVersionText("19.1"),
              "PostgreSQL 19.1 (newer than the versions dbgauge was tested with, 13 to 18: a "
              "statistic whose source changed fails alone)");
    EXPECT_EQ(watch::ServerVersionText("12.22"),
              "PostgreSQL 12.22 (older than the versions dbgauge was tested with, 13 to 18)");
}

} // namespace
