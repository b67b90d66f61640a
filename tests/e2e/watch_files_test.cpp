// The files of a watch run: the installed dbgauge watches the throwaway server with a
// chart and a report, and both parse as XML and carry the samples that the CSV file has.
#include "include/dbgauge.h"
#include "tests/e2e/trial_window.h"
#include "tests/e2e/scenario.h"
#include "tests/pgoci/server_env.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The records of a CSV text, fields unquoted.
std::vector<std::vector<std::string>> CsvRecords(const std::string &text) {
    // Starts with one record of one empty field. Every character is appended to the last field of
    // the last record.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is a literal quote, so "a ""b""",c gives the fields a
            // "b" and c.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                records.back().back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                records.back().back() += c;
        } else if (c == '"') {
            // A quote only switches quoting on. Text before and after the quotes joins the same
            // field.
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\n') {
            records.emplace_back(1);
        } else {
            records.back().back() += c;
        }
    }
    // A trailing line feed leaves a last record of one empty field, which is dropped. So "h\n1\n"
    // gives two records.
    if (records.back() == std::vector<std::string>(1))
        records.pop_back();
    return records;
}

std::string FileText(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Counts {
    size_t good = 0, failed = 0;
};

// Good and failed samples per measurement, read by the header's column names.
std::map<std::string, Counts> CountsOfCsv(const std::string &text) {
    const auto records = CsvRecords(text);
    std::map<std::string, Counts> counts;
    if (records.empty())
        return counts;
    const auto &header = records.front();
    // Gives the index of name, or header.size() when the header lacks it; the EXPECT_LT checks
    // below report that case.
    const auto column = [&](const std::string &name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const size_t measurement = column("measurement"), error = column("error");
    EXPECT_LT(measurement, header.size());
    EXPECT_LT(error, header.size());
    for (size_t r = 1; r < records.size(); ++r) {
        // A record whose field count differs from the header's is reported and skipped, so the
        // indexing below stays within the record.
        if (records[r].size() != header.size()) {
            ADD_FAILURE() << "a record of " << records[r].size() << " fields";
            continue;
        }
        // Counted per measurement field. An empty error field counts as good, any text as failed.
        auto &c = counts[records[r][measurement]];
        (records[r][error].empty() ? c.good : c.failed)++;
    }
    return counts;
}

size_t PointsOf(const pugi::xml_node &panel) {
    const std::string d = panel.select_node("path[@class='series']").node().attribute("d").value();
    // Counts the M and L commands of the series path, one per point. "M0 0L1 2L3 4" gives 3.
    return static_cast<size_t>(std::count_if(d.begin(), d.end(), [](char c) { return c == 'M' || c == 'L'; }));
}

TEST(WatchFiles, ChartAndReportCarryTheSamplesOfTheRun) {
    const pgoci_test::Server *db = pgoci_test::server();
    if (db == nullptr)
        GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    e2e::Scenario scenario;
    scenario.UseClient(e2e::Client::Installed);
    scenario.WriteConfig("[V$ Monitor]\nSamplingRate=1\n");
    scenario.SetEnv("DBGAUGE_PASSWORD", db->monitorPassword);
    scenario.SetEnv("PGPASSFILE", (scenario.dir() / "no-pgpass").string());
    // The name holding <, &, " and ' checks that chart and report escape it and still parse. The
    // third measurement gives a value in watch's trial but fails in every sample of the run.
    const std::vector<std::pair<std::string, std::string>> measures = {
        {"commits", "2SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0"},
        {"size <&\"'> (bytes)", "1SELECT pg_database_size(current_database())"},
        {"missing", "1" + e2e::QueryAfterTheTrial(db->monitorUser, "SELECT x FROM no_such_table")},
    };
    const auto csv = scenario.dir() / "run.csv", chart = scenario.dir() / "run.svg",
               report = scenario.dir() / "run.html";
    // Four seconds of sampling every second give the counts of at least 3 expected below.
    std::vector<std::string> args = {"watch", "--server", db->connect, "--user", db->monitorUser,
                                     "--duration", "4", "--plain", "--csv", csv.string(),
                                     "--chart", chart.string(), "--report", report.string()};
    for (const auto &[name, valueString] : measures)
        args.insert(args.end(), {"--measure", name + "=" + valueString});
    const auto run = scenario.Run("dbgauge", args);
    // The run went through, and its failing measurement makes it exit 1.
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;

    const auto counts = CountsOfCsv(FileText(csv));
    // One map entry per measurement shows that each wrote records and nothing else did.
    ASSERT_EQ(counts.size(), measures.size()) << FileText(csv);
    EXPECT_GE(counts.at("commits").good, 2u);
    EXPECT_GE(counts.at(measures[1].first).good, 3u);
    EXPECT_EQ(counts.at("missing").good, 0u);
    EXPECT_GE(counts.at("missing").failed, 3u);

    pugi::xml_document svg, html;
    // load_file's result converts to false on a parse error, such as an unescaped name. The file
    // text is printed to show why.
    ASSERT_TRUE(svg.load_file(chart.c_str())) << FileText(chart);
    ASSERT_TRUE(html.load_file(report.c_str())) << FileText(report);
    // The same chart stands alone and inline in the report.
    for (const pugi::xml_node root : {svg.child("svg"), html.select_node("/html/body/svg").node()}) {
        const auto panels = root.select_nodes("g[@class='panel']");
        ASSERT_EQ(panels.size(), measures.size());
        size_t i = 0;
        // Panels must come in the order of measures, matched by the index i.
        for (const auto &panel : panels) {
            const auto &[name, valueString] = measures[i++];
            SCOPED_TRACE(name);
            // rfind(name, 0) == 0 tests that the title begins with the name.
            EXPECT_EQ(std::string(panel.node().child("title").text().get()).rfind(name, 0), 0u);
            // The points drawn must equal the CSV's good samples, and the failed marks its failed
            // ones.
            EXPECT_EQ(PointsOf(panel.node()), counts.at(name).good);
            EXPECT_EQ(panel.node().select_nodes("g[@class='failed']/path").size(), counts.at(name).failed);
            // Seconds since the run's start on the time axis, the clock time under each.
            const auto elapsed = panel.node().select_nodes("g[@class='x-axis']/text[@class='elapsed']");
            const auto clock = panel.node().select_nodes("g[@class='x-axis']/text[@class='clock']");
            ASSERT_FALSE(elapsed.empty());
            EXPECT_EQ(clock.size(), elapsed.size());
            // A single digit then " s" fits a run of about four seconds. The clock label has the
            // form HH:MM:SS.
            EXPECT_TRUE(std::regex_match(elapsed.first().node().text().get(), std::regex("[0-9] s")))
                << elapsed.first().node().text().get();
            EXPECT_TRUE(std::regex_match(clock.first().node().text().get(),
                                         std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
        }
        // The heading names the server and the run's times.
        const auto heading = root.select_nodes("g[@class='run']/text");
        ASSERT_EQ(heading.size(), 2u);
        EXPECT_EQ(std::string(heading[0].node().text().get()), "dbgauge watch: " + db->connect);
        EXPECT_EQ(std::string(heading[1].node().text().get()).rfind("Run from ", 0), 0u);
    }

    // The report's summary and run details.
    const auto rows = html.select_nodes("/html/body/table[@class='summary']/tr[td]");
    ASSERT_EQ(rows.size(), measures.size());
    size_t i = 0;
    for (const auto &row : rows) {
        const auto cells = row.node().select_nodes("td");
        ASSERT_EQ(cells.size(), 11u); // name, value string, unit, samples, failed, min, mean,
                                      // p50, p95, p99, max
        const auto &[name, valueString] = measures[i++];
        auto cell = [&](size_t c) { return std::string(cells[c].node().child_value()); };
        EXPECT_EQ(cell(0), name);
        // The value string sits in a code element and must match whole, including its leading
        // digit.
        EXPECT_EQ(std::string(cells[1].node().child("code").child_value()), valueString);
        // Sample and failure counts are compared as text against the CSV's.
        EXPECT_EQ(cell(3), std::to_string(counts.at(name).good)) << name;
        EXPECT_EQ(cell(4), std::to_string(counts.at(name).failed)) << name;
    }
    std::map<std::string, std::string> details;
    // Maps each row's th text to its td text. A label that is absent reads as an empty string via
    // operator[].
    for (const auto &row : html.select_nodes("/html/body/table[@class='run']/tr"))
        details[row.node().child("th").child_value()] = row.node().child("td").child_value();
    EXPECT_EQ(details["Server"], db->connect);
    EXPECT_EQ(details["dbgauge"], DBGAUGE_VERSION);
    const std::string commandLine =
        html.select_node("/html/body/table[@class='run']/tr[th='Command line']/td/code").node().child_value();
    EXPECT_EQ(commandLine.rfind("dbgauge watch --server " + db->connect + " ", 0), 0u) << commandLine;
    // The measure's argument appears single-quoted in the command line.
    EXPECT_NE(commandLine.find("--measure 'missing=1"), std::string::npos) << commandLine;
    // The failing measurement's outage: from its first failed sample to the end.
    const auto outages = html.select_nodes("/html/body/table[@class='outages']/tr[td]");
    // Exactly one outage row is expected, since only the failing measurement has one.
    ASSERT_EQ(outages.size(), 1u);
    EXPECT_EQ(std::string(outages.first().node().first_child().child_value()), "missing");
    EXPECT_EQ(details["User"], db->monitorUser);
    // A timestamp with milliseconds and a numeric UTC offset.
    const std::regex iso("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(std::regex_match(details["Start"], iso)) << details["Start"];
    EXPECT_TRUE(std::regex_match(details["End"], iso)) << details["End"];
    // The report names the failed measurement's text from the server.
    const auto failures = html.select_nodes("/html/body/table[@class='failures']/tr[td]");
    ASSERT_EQ(failures.size(), 1u);
    // The failure row's last cell carries the server's text, which names the missing table.
    EXPECT_NE(std::string(failures.first().node().last_child().child_value()).find("no_such_table"),
              std::string::npos);
    // Standard output also states where the report was written.
    EXPECT_NE(run.out.find("Report written to " + report.string()), std::string::npos) << run.out;
}

} // namespace
