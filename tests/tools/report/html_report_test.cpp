// The report read back as XML: one self-contained page with the run's details, a summary
// row per measurement, the failed samples' texts and the chart, every text escaped.
#include "tests/tools/crafted_run.h"
#include "include/dbgauge.h"
#include "tools/run/cycles.h"
#include "tools/report/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using watch::Sample;
using watch_test::Failed;
using watch_test::Good;
using watch_test::kNoon;
using watch_test::TextOf;

// The cells of each row of a table, the heading row first.
std::vector<std::vector<std::string>> Rows(const pugi::xml_node &table) {
    std::vector<std::vector<std::string>> rows;
    for (const auto &tr : table.select_nodes("tr")) {
        rows.emplace_back();
        for (const auto &cell : tr.node().select_nodes("th|td"))
            rows.back().push_back(TextOf(cell.node()));
    }
    return rows;
}

class HtmlReport : public ::testing::Test {
protected:
    HtmlReport() : zone_("UTC0") {
        run_.server = "db.example:5432/app";
        run_.user = "perf<&>";
        run_.serverVersion = "16.4";
        run_.libraryPath = "/opt/dbgauge/lib/libdbgauge.so";
        run_.commandLine = "dbgauge watch --server 'host=db password=********'";
        run_.start = kNoon;
        run_.end = kNoon + 125;
        run_.interval = 1;
        run_.names = {"never", "database size (bytes)", "redo entries", "commits <&\"'>"};
        run_.valueStrings = {"1SELECT x FROM nowhere", "1SELECT pg_database_size(current_database())",
                             "1SELECT 40181095", "2SELECT n FROM t WHERE a < 1 AND b = '&'"};
        run_.cycles = watch::FiguresOf(
            {{1, kNoon, 0.02, false}, {2, kNoon + 1, 0.04, true}, {3, kNoon + 2, 0.03, false}});
        for (int t = 0; t < 4; ++t)
            samples_.push_back(Failed(0, kNoon + t, t < 3 ? "ORA-00942: <no> & \"such\"" : "other"));
        for (int t = 0; t < 3; ++t) {
            samples_.push_back(Good(1, kNoon + t, 39.2e6 + t * 1.1e6));
            samples_.push_back(Good(2, kNoon + t, 40181095));
            samples_.push_back(Good(3, kNoon + t, 0.004 * (t + 1), true));
        }
        Load();
    }

    void Load() {
        watch::RunningSummary summary(run_.names.size());
        summary.Add(samples_);
        html_ = watch::HtmlReport(run_, summary, samples_);
        const auto parsed = document_.load_string(html_.c_str());
        EXPECT_TRUE(parsed) << parsed.description() << "\n" << html_;
    }

    pugi::xml_node Table(const char *kind) const {
        return document_.select_node(("/html/body/table[@class='" + std::string(kind) + "']").c_str()).node();
    }

    watch_test::LocalZone zone_;
    watch::RunDetails run_;
    std::vector<Sample> samples_;
    std::string html_;
    pugi::xml_document document_;
};

TEST_F(HtmlReport, PageIsSelfContainedWithTheChartInline) {
    EXPECT_EQ(html_.rfind("<!DOCTYPE html>\n", 0), 0u);
    const auto html = document_.child("html");
    EXPECT_STREQ(html.attribute("xmlns").value(), "http://www.w3.org/1999/xhtml");
    EXPECT_STREQ(html.child("head").child("meta").attribute("charset").value(), "UTF-8");
    EXPECT_EQ(TextOf(html.child("head").child("title")),
              "dbgauge watch report: db.example:5432/app, 2025-12-12T12:00:00.000+00:00");
    // Nothing is fetched from elsewhere: no script, style sheet, image or link.
    EXPECT_TRUE(document_.select_nodes("//script|//link|//img|//iframe|//object").empty());
    EXPECT_TRUE(document_.select_nodes("//@src|//@href").empty());
    const auto charts = document_.select_nodes("/html/body/svg");
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts.first().node().select_nodes("g[@class='panel']").size(), run_.names.size());
}

TEST_F(HtmlReport, RunDetailsAreShown) {
    const auto rows = Rows(Table("run"));
    auto value = [&](const std::string &heading) {
        for (const auto &row : rows)
            if (row.size() == 2 && row[0] == heading)
                return row[1];
        ADD_FAILURE() << "no row " << heading;
        return std::string();
    };
    EXPECT_EQ(value("dbgauge"), DBGAUGE_VERSION);
    EXPECT_EQ(value("Command line"), "dbgauge watch --server 'host=db password=********'");
    EXPECT_EQ(TextOf(Table("run").select_node(".//td/code").node()),
              "dbgauge watch --server 'host=db password=********'");
    EXPECT_EQ(value("Server"), "db.example:5432/app");
    EXPECT_EQ(value("User"), "perf<&>");
    EXPECT_EQ(value("Server version"), "16.4");
    EXPECT_EQ(value("Start"), "2025-12-12T12:00:00.000+00:00");
    EXPECT_EQ(value("End"), "2025-12-12T12:02:05.000+00:00");
    EXPECT_EQ(value("Duration"), "125.0 s (0:02:05)");
    EXPECT_EQ(value("Interval"), "1 s");
    EXPECT_EQ(value("Cycles"), "3, 1 of them late");
    // The spread of a cycle's sample times is no cost of the cycle: it is not shown.
    for (const auto &row : rows)
        EXPECT_NE(row.at(0), "Cycle time");

    // What a run without a known version, interval or cycle figures shows.
    run_.serverVersion.clear();
    run_.interval = 0;
    run_.cycles = {};
    Load();
    const auto bare = Rows(Table("run"));
    bool unknown = false, libraryInterval = false, cycles = false;
    for (const auto &row : bare) {
        unknown |= row[0] == "Server version" && row[1] == "unknown";
        libraryInterval |= row[0] == "Interval" && row[1].find("SamplingRate") != std::string::npos;
        cycles |= row[0] == "Cycles";
    }
    EXPECT_TRUE(unknown);
    EXPECT_TRUE(libraryInterval);
    EXPECT_FALSE(cycles);
}

// The outages of each measurement that failed: "never" failed from its first sample to
// the end; "redo entries" went down three times, the longest from 5 s to the good sample
// at 9 s. A measurement that never failed has no row.
TEST_F(HtmlReport, OutagesOfEachMeasurementThatFailed) {
    // In arrival order: failed at 3, 5 to 7 and 11.
    for (int t = 3; t <= 12; ++t) {
        if (t == 3 || (t >= 5 && t <= 7) || t == 11)
            samples_.push_back(Failed(2, kNoon + t, "server closed the connection"));
        else if (t != 8)
            samples_.push_back(Good(2, kNoon + t, 40181095));
    }
    Load();
    const auto rows = Rows(Table("outages"));
    ASSERT_EQ(rows.size(), 3u) << html_;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Measurement", "Failed", "First failure",
                                                 "Last failure", "Outages", "Longest outage"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"never", "4", "2025-12-12T12:00:00.000+00:00",
                                                 "2025-12-12T12:00:03.000+00:00", "1", "3 s"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"redo entries", "5",
                                                 "2025-12-12T12:00:03.000+00:00",
                                                 "2025-12-12T12:00:11.000+00:00", "3", "4 s"}));

    // A run without a failed sample has no such table.
    samples_.erase(std::remove_if(samples_.begin(), samples_.end(),
                                  [](const Sample &s) { return s.failed; }),
                   samples_.end());
    Load();
    EXPECT_FALSE(Table("outages"));
}

TEST_F(HtmlReport, SummaryHasARowPerMeasurementInOneNumberFormatPerRow) {
    const auto rows = Rows(Table("summary"));
    ASSERT_EQ(rows.size(), 1 + run_.names.size());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Measurement", "Value string", "Unit", "Samples",
                                                 "Failed", "Min", "Mean", "P50", "P95", "P99",
                                                 "Max"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"never", "1SELECT x FROM nowhere", "", "0", "4",
                                                 "-", "-", "-", "-", "-", "-"}));
    // Of three samples the median is the middle one, the 95th and 99th percentiles the
    // largest.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"database size (bytes)",
                                                 "1SELECT pg_database_size(current_database())",
                                                 "bytes", "3", "0", "37.38 MiB", "38.43 MiB",
                                                 "38.43 MiB", "39.48 MiB", "39.48 MiB",
                                                 "39.48 MiB"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"redo entries", "1SELECT 40181095", "", "3", "0",
                                                 "40,181,095.00", "40,181,095.00", "40,181,095.00",
                                                 "40,181,095.00", "40,181,095.00",
                                                 "40,181,095.00"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"commits <&\"'>",
                                                 "2SELECT n FROM t WHERE a < 1 AND b = '&'",
                                                 "per second", "3", "0", "0.00400", "0.00800",
                                                 "0.00800", "0.01200", "0.01200", "0.01200"}));
}

TEST_F(HtmlReport, FailedSamplesShowTheirTextsMostFrequentFirst) {
    const auto rows = Rows(Table("failures"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"never", "3", "2025-12-12T12:00:00.000+00:00",
                                                 "ORA-00942: <no> & \"such\""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"never", "1", "2025-12-12T12:00:03.000+00:00", "other"}));

    // A run without failures has no such table; many distinct texts are cut short.
    samples_.erase(samples_.begin(), samples_.begin() + 4);
    Load();
    EXPECT_FALSE(Table("failures"));
    for (int t = 0; t < 9; ++t)
        samples_.push_back(Failed(2, kNoon + t, "text " + std::to_string(t)));
    Load();
    const auto many = Rows(Table("failures"));
    ASSERT_EQ(many.size(), 1u + 5u + 1u);
    EXPECT_EQ(many.back().back(), "and 4 other texts");
}

// A measurement whose failures bring a new text every time keeps the first distinct texts
// counted; the samples of later texts are counted together on its last row.
TEST_F(HtmlReport, TextsBeyondTheKeptOnesAreCountedTogether) {
    const size_t kept = watch::FailureTexts::kKeptTexts;
    for (size_t t = 0; t < kept + 30; ++t)
        samples_.push_back(Failed(2, kNoon + static_cast<double>(t), "at " + std::to_string(t)));
    Load();
    const auto rows = Rows(Table("failures"));
    ASSERT_EQ(rows.size(), 1u + 2u + 5u + 1u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{
                               "redo entries", "30", "",
                               "and " + std::to_string(kept - 5) + " other texts; the samples "
                               "counted here had texts first seen after " +
                                   std::to_string(kept) + " distinct ones"}));
}

TEST(HtmlReportFile, UnwritablePathIsReported) {
    const auto missing = std::filesystem::temp_directory_path() / "no-such-directory-of-dbgauge" / "r.html";
    EXPECT_FALSE(watch::WriteHtmlReport(missing.string(), watch::RunDetails{},
                                        watch::RunningSummary(0), {}));
}

} // namespace
