// The chart read back as XML: its structure, the line of each measurement with its breaks,
// the failed samples marked, axes that take in zero, and every text escaped.
#include "tests/tools/crafted_run.h"
#include "tools/report/svg_chart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using watch::Sample;
using watch_test::Failed;
using watch_test::Good;
using watch_test::kNoon;
using watch_test::TextOf;

// The points of a path's data, one list per subpath.
std::vector<std::vector<std::pair<double, double>>> Subpaths(const std::string &d) {
    // The pattern takes an M or L command with its x,y pair. Each M opens a new list, and each L
    // is added to the last one, so the data must begin with M.
    std::vector<std::vector<std::pair<double, double>>> subpaths;
    const std::regex point("([ML])(-?[0-9.]+),(-?[0-9.]+)");
    for (std::sregex_iterator it(d.begin(), d.end(), point), end; it != end; ++it) {
        if ((*it)[1] == "M")
            subpaths.emplace_back();
        subpaths.back().emplace_back(std::stod((*it)[2]), std::stod((*it)[3]));
    }
    return subpaths;
}

// The label of the lowest y tick (the largest y coordinate) and of the highest one.
std::pair<std::string, std::string> BottomAndTopLabels(const pugi::xml_node &panel) {
    // The sentinels let the first tick replace both ends. SVG y grows downward, so the largest y
    // is the bottom tick. A panel without ticks gives two empty strings.
    std::pair<double, std::string> bottom{-1e9, ""}, top{1e9, ""};
    for (const auto &t : panel.select_nodes("g[@class='y-axis']/text")) {
        const double y = t.node().attribute("y").as_double();
        if (y > bottom.first)
            bottom = {y, t.node().text().get()};
        if (y < top.first)
            top = {y, t.node().text().get()};
    }
    return {bottom.second, top.second};
}

// Five measurements: one that always fails, one with failures and a long gap, a constant zero with
// jittered times, a growing size in bytes, and a large rate.
class SvgChart : public ::testing::Test {
protected:
    SvgChart() : zone_("UTC0") {
        // never: every sample fails.
        for (int t = 0; t < 10; ++t)
            samples_.push_back(Failed(0, kNoon + t, "ORA-00942: relation \"no_such<table>\" does not exist"));
        // outage: fails at 5 and 6 and 8, a sample alone at 7, then nothing from 12 to 30.
        for (int t : {0, 1, 2, 3, 4, 7, 9, 10, 11, 12, 30, 31, 32, 33})
            samples_.push_back(Good(1, kNoon + t, 100 + t));
        // These failures are added after all the good samples of measurement 1, so that
        // measurement's samples are not in time order.
        for (int t : {5, 6, 8})
            samples_.push_back(Failed(1, kNoon + t, "server closed the connection"));
        // zero: constant, sampled with some jitter.
        for (int t = 0; t < 34; ++t)
            samples_.push_back(Good(2, kNoon + t + (t % 3) * 0.15, 0));
        // a database that grows from 39.2M to 41.4M bytes.
        for (int t = 0; t < 34; ++t)
            samples_.push_back(Good(3, kNoon + t, 39.2e6 + t * (2.2e6 / 33)));
        // a large rate, with a name that holds every markup character.
        for (int t = 1; t < 34; ++t)
            samples_.push_back(Good(4, kNoon + t, 1e6 * t, true));
        // No run details are given, so the times come from the samples alone.
        const std::string svg = watch::SvgChart(names_, samples_);
        const auto parsed = document_.load_string(svg.c_str());
        EXPECT_TRUE(parsed) << parsed.description() << "\n" << svg;
        // root_ is empty if the text did not parse, which the first test checks.
        root_ = document_.child("svg");
    }

    // The panels in document order, which the tests take to be the order of names_.
    std::vector<pugi::xml_node> Panels() const {
        std::vector<pugi::xml_node> panels;
        for (const auto &p : root_.select_nodes("g[@class='panel']"))
            panels.push_back(p.node());
        return panels;
    }

    watch_test::LocalZone zone_;
    const std::vector<std::string> names_ = {"never", "outage", "zero", "database size (bytes)",
                                             "a<&\"'>b"};
    std::vector<Sample> samples_;
    pugi::xml_document document_;
    pugi::xml_node root_;
};

// With no run given, the title spans the first and last sample times, 0 s to 33 s. A rate's panel
// title gains "(per second)", and the parser gives back the name with its markup characters
// unescaped.
TEST_F(SvgChart, DocumentHasViewBoxTitlesAndOnePanelPerMeasurement) {
    ASSERT_TRUE(root_);
    EXPECT_STREQ(root_.attribute("xmlns").value(), "http://www.w3.org/2000/svg");
    EXPECT_STREQ(root_.attribute("viewBox").value(), "0 0 960.0 968.0");
    EXPECT_EQ(std::string(root_.child("title").text().get()), "dbgauge watch, 12:00:00 to 12:00:33");
    const auto panels = Panels();
    ASSERT_EQ(panels.size(), names_.size());
    const char *titles[] = {"never", "outage", "zero", "database size (bytes)", "a<&\"'>b (per second)"};
    for (size_t i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(std::string(panels[i].child("title").text().get()), titles[i]);
        EXPECT_EQ(TextOf(panels[i].select_node("text[@class='panel-title']").node()), titles[i]);
        // Even "never", with no good sample, has exactly one series path.
        EXPECT_EQ(panels[i].select_nodes("path[@class='series']").size(), 1u) << titles[i];
    }
}

// "zero" stays one subpath of 34 points: its offsets of 0, 0.15 and 0.30 s are not taken for a
// pause. "outage" has 14 good samples in four subpaths, and the rate starts at 1 s, so it has 33.
TEST_F(SvgChart, LineBreaksAtFailedSamplesAndOutagesOnly) {
    const auto panels = Panels();
    ASSERT_EQ(panels.size(), names_.size());
    const size_t expectedSubpaths[] = {0, 4, 1, 1, 1};
    const size_t expectedPoints[] = {0, 14, 34, 34, 33};
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(names_[i]);
        const auto subpaths = Subpaths(panels[i].select_node("path[@class='series']").node().attribute("d").value());
        EXPECT_EQ(subpaths.size(), expectedSubpaths[i]);
        size_t points = 0;
        const auto plot = panels[i].select_node("rect[@class='plot']").node();
        const double left = plot.attribute("x").as_double(), top = plot.attribute("y").as_double();
        const double right = left + plot.attribute("width").as_double();
        const double bottom = top + plot.attribute("height").as_double();
        for (const auto &subpath : subpaths) {
            points += subpath.size();
            for (const auto &[x, y] : subpath) {
                // Every point lies inside the plot rectangle.
                EXPECT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << x << "," << y;
            }
        }
        EXPECT_EQ(points, expectedPoints[i]);
    }
    // The outage's subpaths: 0..4, the sample alone at 7 (also drawn as a dot), 9..12, 30..33.
    const auto outage = Subpaths(panels[1].select_node("path[@class='series']").node().attribute("d").value());
    // The breaks come from the failures at 5 and 6, the failure at 8, and the gap from 12 to 30 s.
    ASSERT_EQ(outage.size(), 4u);
    EXPECT_EQ(outage[0].size(), 5u);
    EXPECT_EQ(outage[1].size(), 1u);
    EXPECT_EQ(outage[2].size(), 4u);
    EXPECT_EQ(outage[3].size(), 4u);
    // The sample at 7 is a lone moveto, which draws no line in SVG, so it gets a dot at the same
    // x.
    const auto dots = panels[1].select_nodes("g[@class='dots']/circle");
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_DOUBLE_EQ(dots.first().node().attribute("cx").as_double(), outage[1][0].first);
}

TEST_F(SvgChart, FailedSamplesAreMarkedWithTheirTextsEvenWhenNoneSucceeded) {
    const auto panels = Panels();
    ASSERT_EQ(panels.size(), names_.size());
    // Each of the ten failed samples gets a mark. Its title is the clock time, "failed: " and the
    // error text.
    const auto never = panels[0].select_nodes("g[@class='failed']/path[@class='failed-mark']");
    ASSERT_EQ(never.size(), 10u);
    EXPECT_EQ(TextOf(never.first().node().child("title")),
              "12:00:00 failed: ORA-00942: relation \"no_such<table>\" does not exist");
    EXPECT_NE(TextOf(panels[0].select_node("text[@class='note']").node()).find("all 10 failed"),
              std::string::npos);
    // "outage" gets a mark for each of its failures at 5, 6 and 8; the other panels get none.
    EXPECT_EQ(panels[1].select_nodes("g[@class='failed']/path").size(), 3u);
    for (size_t i = 2; i < panels.size(); ++i)
        EXPECT_TRUE(panels[i].select_nodes("g[@class='failed']/path").empty()) << names_[i];
}

// "never" has no values and "zero" only zeros, so both get a 0 to 1 axis. "outage" peaks at 133,
// giving 150. 41.4e6 bytes is about 39.5 MiB, giving "40 MiB". The rate's 33e6 counts give
// "40M/s".
TEST_F(SvgChart, ValueAxesStartAtZeroWithCompactLabels) {
    const auto panels = Panels();
    ASSERT_EQ(panels.size(), names_.size());
    struct Expected {
        const char *bottom, *top;
    } expected[] = {{"0", "1"}, {"0", "150"}, {"0", "1"}, {"0", "40 MiB"}, {"0", "40M/s"}};
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(names_[i]);
        const auto [bottom, top] = BottomAndTopLabels(panels[i]);
        EXPECT_EQ(bottom, expected[i].bottom);
        EXPECT_EQ(top, expected[i].top);
        // A horizontal gridline at every value tick.
        EXPECT_EQ(panels[i].select_nodes("g[@class='y-axis']/line").size(),
                  panels[i].select_nodes("g[@class='y-axis']/text").size());
    }
}

// The texts of the nodes an XPath selects under node, in document order.
std::vector<std::string> Texts(const pugi::xml_node &node, const char *xpath) {
    // The text of each node that the XPath selects, in document order.
    std::vector<std::string> texts;
    for (const auto &t : node.select_nodes(xpath))
        texts.push_back(TextOf(t.node()));
    return texts;
}

// Without the run's start the seconds count from the first sample.
TEST_F(SvgChart, TimeAxisHasElapsedSecondsOverClockTimesAndGridlinesInEveryPanel) {
    // Ticks every 5 s from the first sample, each elapsed label over its clock time. The captions
    // name the elapsed origin and the zone, and each elapsed tick has one vertical gridline.
    for (const auto &panel : Panels()) {
        const auto elapsed = Texts(panel, "g[@class='x-axis']/text[@class='elapsed']");
        EXPECT_EQ(elapsed, (std::vector<std::string>{"0 s", "5 s", "10 s", "15 s", "20 s", "25 s",
                                                     "30 s"}));
        EXPECT_EQ(Texts(panel, "g[@class='x-axis']/text[@class='clock']"),
                  (std::vector<std::string>{"12:00:00", "12:00:05", "12:00:10", "12:00:15",
                                            "12:00:20", "12:00:25", "12:00:30"}));
        EXPECT_EQ(Texts(panel, "g[@class='x-axis']/text[@class='caption']"),
                  (std::vector<std::string>{"since start", "UTC"}));
        EXPECT_EQ(panel.select_nodes("g[@class='x-axis']/line").size(), elapsed.size());
    }
}

// With the run's details: its server and times in the heading, and the elapsed seconds
// counted from the run's start (2.5 s before the first sample), as a load generator that
// started with the run counts them in its progress lines; the clock in the local zone.
TEST(SvgChartRun, HeadingHasServerAndTimesAndSecondsCountFromTheRunsStart) {
    // "CET-1" is a POSIX zone one hour east of UTC, so kNoon shows as 13:00:00.
    watch_test::LocalZone zone("CET-1");
    std::vector<Sample> samples;
    for (int t = 0; t < 40; ++t)
        samples.push_back(Good(0, kNoon + t, t));
    const watch::ChartRun run{"db1:5432/shop", kNoon - 2.5, kNoon + 40};
    pugi::xml_document document;
    // Without samples, the run's start and end set the run line: 2.5 s before kNoon is shown as
    // 12:59:57, and 42.5 s as "43 s".
    const std::string svg = watch::SvgChart({"commits"}, samples, watch::Pauses::InTimes, run);
    ASSERT_TRUE(document.load_string(svg.c_str())) << svg;
    const auto root = document.child("svg");
    EXPECT_EQ(TextOf(root.child("title")), "dbgauge watch: db1:5432/shop, 13:00:00 to 13:00:39");
    EXPECT_EQ(Texts(root, "g[@class='run']/text"),
              (std::vector<std::string>{"dbgauge watch: db1:5432/shop",
                                        "Run from 2025-12-12 12:59:57 to 13:00:40 (43 s), UTC+01:00"}));
    const auto panel = root.select_node("g[@class='panel']").node();
    // The first sample is 2.5 s into the run, so the first tick is at 5 s, clock 13:00:02.5, shown
    // as 13:00:02. The last sample, at 41.5 s, ends the ticks at 40 s.
    EXPECT_EQ(Texts(panel, "g[@class='x-axis']/text[@class='elapsed']"),
              (std::vector<std::string>{"5 s", "10 s", "15 s", "20 s", "25 s", "30 s", "35 s", "40 s"}));
    EXPECT_EQ(Texts(panel, "g[@class='x-axis']/text[@class='clock']"),
              (std::vector<std::string>{"13:00:02", "13:00:07", "13:00:12", "13:00:17", "13:00:22",
                                        "13:00:27", "13:00:32", "13:00:37"}));
    EXPECT_EQ(Texts(panel, "g[@class='x-axis']/text[@class='caption']"),
              (std::vector<std::string>{"since start", "UTC+01:00"}));
}

// Every value axis says its unit on its labels, a rate's per second.
TEST(SvgChartRun, ValueAxisLabelsCarryTheUnit) {
    // The units come from "(bytes)" and "(ms)" in the names, and per second from each sample's
    // rate flag.
    watch_test::LocalZone zone("UTC0");
    const std::vector<std::string> names = {"temp written (bytes)", "redo write time (ms)",
                                            "commits", "sessions"};
    std::vector<Sample> samples;
    for (int t = 0; t < 10; ++t) {
        samples.push_back(Good(0, kNoon + t, 3.0 * 1024 * 1024 * t, true));
        samples.push_back(Good(1, kNoon + t, 50.0 * t));
        samples.push_back(Good(2, kNoon + t, 10.0 * t, true));
        samples.push_back(Good(3, kNoon + t, t));
    }
    pugi::xml_document document;
    const std::string svg = watch::SvgChart(names, samples);
    ASSERT_TRUE(document.load_string(svg.c_str())) << svg;
    // Tops for a largest value of 27 MiB per second, 450 ms, 90 per second and 9.
    const char *tops[] = {"30 MiB/s", "500 ms", "100/s", "10"};
    size_t i = 0;
    for (const auto &panel : document.select_nodes("/svg/g[@class='panel']")) {
        // Guards the index into tops before it is read.
        ASSERT_LT(i, std::size(tops));
        EXPECT_EQ(BottomAndTopLabels(panel.node()).second, tops[i]) << names[i];
        ++i;
    }
    EXPECT_EQ(i, names.size());
    using watch::Unit;
    // Bytes scale by 1024. Zero carries no unit. Milliseconds scale with "k" and are not turned
    // into seconds.
    EXPECT_EQ(watch::AxisLabel(1.5 * 1024 * 1024, 512 * 1024, {Unit::Bytes, true}), "1.5 MiB/s");
    EXPECT_EQ(watch::AxisLabel(0, 1, {Unit::Bytes, true}), "0");
    EXPECT_EQ(watch::AxisLabel(2500, 500, {Unit::Milliseconds, true}), "2.5k ms/s");
}

// A run without samples, a name and a text that are no valid UTF-8 and hold control
// characters: the chart still parses, with a panel per measurement.
TEST(SvgChartEdges, EmptyRunsAndHostileTextsGiveAValidDocument) {
    // A sample of measurement 3, with only one name, must neither add a panel nor break the
    // document.
    watch_test::LocalZone zone("UTC0");
    struct Case {
        const char *what;
        std::vector<std::string> names;
        std::vector<Sample> samples;
    } cases[] = {
        {"no measurement", {}, {}},
        {"no sample", {"quiet"}, {}},
        {"one sample", {"once"}, {Good(0, kNoon, 5)}},
        {"samples of an unknown measurement", {"known"}, {Good(3, kNoon, 5)}},
        {"bad bytes", {"bad\xff\x01name\xc3"}, {Failed(0, kNoon, "text \x02\xfe\r\n")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string svg = watch::SvgChart(c.names, c.samples);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(svg.c_str())) << svg;
        EXPECT_EQ(document.select_nodes("/svg/g[@class='panel']").size(), c.names.size());
    }
    // Without any sample, the name's invalid bytes must still come out in the text as the
    // replacement bytes shown.
    const std::string svg = watch::SvgChart({"bad\xff\x01name\xc3"}, {});
    EXPECT_NE(svg.find("bad\xEF\xBF\xBDname\xEF\xBF\xBD"), std::string::npos) << svg;
}

// A path under a directory that does not exist makes the write return false.
TEST(SvgChartEdges, UnwritablePathIsReported) {
    const auto missing = std::filesystem::temp_directory_path() / "no-such-directory-of-dbgauge" / "a.svg";
    EXPECT_FALSE(watch::WriteSvgChart(missing.string(), {"m"}, {}));
}

// Adds the unit only where the name does not already say it. A byte rate named "per second" gains
// only " (bytes)", and a plain count gains nothing.
TEST(PanelTitle, SaysTheUnitOnce) {
    using watch::Unit;
    struct Case {
        const char *name;
        Unit unit;
        bool perSecond;
        const char *title;
    } cases[] = {
        {"commits", Unit::Count, true, "commits (per second)"},
        {"user commits (V$SYSSTAT 1/db) per second", Unit::Count, true,
         "user commits (V$SYSSTAT 1/db) per second"},
        {"redo size (V$SYSSTAT 2/db) per second", Unit::Bytes, true,
         "redo size (V$SYSSTAT 2/db) per second (bytes)"},
        {"database size (bytes)", Unit::Bytes, false, "database size (bytes)"},
        {"temp", Unit::Bytes, true, "temp (bytes per second)"},
        {"sessions", Unit::Count, false, "sessions"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(watch::TitleWithUnit(c.name, {c.unit, c.perSecond}), c.title);
    // The unit of a series comes from its name and from its samples.
    const std::vector<Sample> samples = {Good(0, kNoon, 1, true), Good(1, kNoon, 1)};
    EXPECT_TRUE(watch::SeriesUnitOf("commits", samples, 0).perSecond);
    EXPECT_FALSE(watch::SeriesUnitOf("sessions", samples, 1).perSecond);
    EXPECT_TRUE(watch::SeriesUnitOf("x per second", {}, 0).perSecond);
    EXPECT_EQ(watch::SeriesUnitOf("redo size per second", {}, 0).unit, Unit::Bytes);
}

} // namespace
