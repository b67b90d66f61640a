// What each watched measurement is exported as: its labels read off its name, its family's
// name and unit, counter or gauge from its value string, and the running totals activated
// in place of rates.
#include "tools/metrics/series.h"

#include <gtest/gtest.h>

namespace {

TEST(Series, LabelsReadOffTheMeasurementName) {
    struct Case {
        std::string name, object, counter, instance;
    };
    // A parenthesis holding an object, a space and an instance splits the name. One holding a
    // single word, as in "odd (name)", stays part of the counter.
    const std::vector<Case> cases = {
        {"user commits (V$SYSSTAT 1/dbgauge) per second", "V$SYSSTAT", "user commits", "1/dbgauge"},
        {"logons current (V$SYSSTAT 1/dbgauge)", "V$SYSSTAT", "logons current", "1/dbgauge"},
        // A counter with a parenthesis of its own; an instance with spaces and slashes.
        {"redo write time (ms) (V$SYSSTAT 1/db)", "V$SYSSTAT", "redo write time (ms)", "1/db"},
        {"cpu used (V$SESSTAT 42/app server (x))", "V$SESSTAT", "cpu used", "42/app server (x)"},
        // Names of the user's own are the counter alone.
        {"orders", "", "orders", ""},
        {"db size (bytes)", "", "db size (bytes)", ""},
        {"odd (name)", "", "odd (name)", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        metrics::SeriesLabels labels;
        // The labels are filled in place; the empty name leaves all three empty.
        metrics::SplitMeasurementName(c.name, labels);
        EXPECT_EQ(labels.object, c.object);
        EXPECT_EQ(labels.counter, c.counter);
        EXPECT_EQ(labels.instance, c.instance);
    }
}

TEST(Series, FamilyNamesAreLowerCaseWordsJoinedByUnderscores) {
    // Every family name gets the dbgauge_ prefix, even when nothing follows it. Letters are
    // lowered, each run of other characters becomes one underscore, and runs at the ends are
    // dropped. The two non-ASCII letters in "größe" are adjacent, so together they give a single
    // underscore.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"user commits", "dbgauge_user_commits"},
        {"CPU used by this session", "dbgauge_cpu_used_by_this_session"},
        {"  a--b  c  ", "dbgauge_a_b_c"},
        {"größe", "dbgauge_gr_e"},
        {"%", "dbgauge_"},
    };
    for (const auto &[text, family] : cases)
        EXPECT_EQ(metrics::FamilyName(text), family) << text;
}

TEST(Series, RatesAreCountersWithUnitsInTheirNames) {
    // The leading digit of the value string decides the type, 2 for a counter and 1 for a gauge,
    // whether or not the name says "per second".
    const std::vector<watch::WatchItem> items = {
        {"user commits (V$SYSSTAT 1/db) per second", "2SELECT 1", "", ""},
        {"logons current (V$SYSSTAT 1/db)", "1SELECT 1", "", ""},
        {"redo size (V$SYSSTAT 1/db) per second", "2SELECT 1", "", ""},
        {"redo write time (ms) (V$SYSSTAT 1/db) per second", "2SELECT 1", "", ""},
        {"db size (bytes)", "1SELECT 1", "", ""},
        {"sorts total", "2SELECT 1", "", ""},
    };
    const auto series = metrics::SeriesOfItems(items, "db1:5432/shop", "shop");
    ASSERT_EQ(series.size(), items.size());
    struct Expected {
        std::string family;
        bool counter;
        std::string unit;
        double scale;
    };
    // A bytes or ms unit in the counter label moves into the family name. ms becomes seconds with
    // scale 0.001, so 2500 ms is exported as 2.5.
    const std::vector<Expected> expected = {
        {"dbgauge_user_commits", true, "", 1},
        {"dbgauge_logons_current", false, "", 1},
        {"dbgauge_redo_size_bytes", true, "bytes", 1},
        {"dbgauge_redo_write_time_seconds", true, "seconds", 0.001},
        {"dbgauge_db_size_bytes", false, "bytes", 1},
        {"dbgauge_sorts", true, "", 1}, // its samples are dbgauge_sorts_total
    };
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        EXPECT_EQ(series[i].family, expected[i].family);
        EXPECT_EQ(series[i].counter, expected[i].counter);
        EXPECT_EQ(series[i].unit, expected[i].unit);
        EXPECT_EQ(series[i].scale, expected[i].scale);
        EXPECT_EQ(series[i].labels.server, "db1:5432/shop");
        EXPECT_EQ(series[i].labels.database, "shop");
        // Every series gets help text, even when its item has no description.
        EXPECT_FALSE(series[i].help.empty());
    }
}

// A family never mixes types or units, and never takes the name of dbgauge's own families.
TEST(Series, ClashingFamiliesAreNumbered) {
    const std::vector<watch::WatchItem> items = {
        {"hits", "1SELECT 1", "", ""}, {"hits", "2SELECT 1", "", ""}, {"hits (x 1)", "1SELECT 1", "", ""},
        {"up", "1SELECT 1", "", ""},   {"sample errors", "2SELECT 1", "", ""},
    };
    const auto series = metrics::SeriesOfItems(items, "", "");
    // dbgauge_hits is taken first by a gauge, so the counter "hits" cannot join it and is numbered
    // _2.
    EXPECT_EQ(series[0].family, "dbgauge_hits");
    EXPECT_EQ(series[1].family, "dbgauge_hits_2");
    EXPECT_EQ(series[2].family, "dbgauge_hits"); // a gauge with other labels: the same family
    // These would collide with dbgauge's own dbgauge_up and dbgauge_sample_errors families, so
    // they are numbered from _2.
    EXPECT_EQ(series[3].family, "dbgauge_up_2");
    EXPECT_EQ(series[4].family, "dbgauge_sample_errors_2");
}

TEST(Series, RunningTotalsReplaceRates) {
    std::vector<watch::WatchItem> items = {
        {"user commits (V$SYSSTAT 1/db) per second", "2SELECT VALUE FROM V$SYSSTAT", "logon", ""},
        {"logons current (V$SYSSTAT 1/db)", "1SELECT 1", "logon", ""},
    };
    // Rewrites the items in place. A rate item loses " per second" from its name, and its value
    // string's leading 2 becomes 1; the rest of that string and the logon string stay the same.
    metrics::UseRunningTotals(items);
    EXPECT_EQ(items[0].name, "user commits (V$SYSSTAT 1/db)");
    EXPECT_EQ(items[0].valueString, "1SELECT VALUE FROM V$SYSSTAT");
    EXPECT_EQ(items[1].name, "logons current (V$SYSSTAT 1/db)");
    // A gauge item comes through unchanged.
    EXPECT_EQ(items[1].valueString, "1SELECT 1");
    EXPECT_EQ(items[0].logonString, "logon");
}

} // namespace
