// What the installed dbgauge watch shows against the throwaway server: the live view in a
// small pseudo-terminal, the CSV files and the JSON lines.
#include "tests/e2e/trial_window.h"
#include "tests/e2e/scenario.h"
#include "tests/e2e/terminal_run.h"
#include "tests/e2e/terminal_screen.h"
#include "tests/pgoci/server_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fixture for the watch-output tests. Each test runs the installed client against the test server
// and writes the monitor configuration with SamplingRate=1, so runs without --interval sample
// about once a second.
class WatchView : public testing::Test {
protected:
    // GTEST_SKIP inside SetUp also skips the test body, so no test dereferences a null db_ when no
    // server is configured.
    void SetUp() override {
        db_ = pgoci_test::server();
        if (db_ == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=1\n");
        scenario_.SetEnv("DBGAUGE_PASSWORD", db_->monitorPassword);
        // PGPASSFILE points into the scenario's own directory rather than whatever the environment
        // holds, and the password is given through DBGAUGE_PASSWORD.
        scenario_.SetEnv("PGPASSFILE", (scenario_.dir() / "no-pgpass").string());
        // Times in the CSV and JSON output are expected to end in +00:00, which kIsoTime and the
        // JSON time pattern below rely on.
        scenario_.SetEnv("TZ", "UTC");
    }
    // Builds the argument list only; callers pass it to Run or RunInTerminal. For example,
    // Watch({"a=1SELECT 1"}, {"--duration", "2"}) gives watch --server <connect> --user <user>
    // --measure a=1SELECT 1 --duration 2, with each measure as its own --measure pair before the
    // extra options.
    std::vector<std::string> Watch(const std::vector<std::string> &measures,
                                   const std::vector<std::string> &more) const {
        std::vector<std::string> args = {"watch", "--server", db_->connect, "--user",
                                         db_->monitorUser};
        for (const std::string &measure : measures)
            args.insert(args.end(), {"--measure", measure});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Reads in binary mode so line endings reach the comparison untranslated. A file that cannot
    // be opened inserts nothing and yields an empty string.
    std::string Read(const std::string &name) const {
        std::ifstream in(scenario_.dir() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const pgoci_test::Server *db_ = nullptr;
    e2e::Scenario scenario_;
};

// The fields of each line of CSV text (quoted fields may hold commas, quotes and breaks).
std::vector<std::vector<std::string>> ParseCsv(const std::string &text) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, atFieldStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == ',' || c == '\n') {
            fields.push_back(field);
            field.clear();
            atFieldStart = true;
            if (c == '\n') {
                lines.push_back(fields);
                fields.clear();
            }
        } else {
            field += c;
            atFieldStart = false;
        }
    }
    // EXPECT rather than ASSERT, so the complete lines are still returned and checked. Any
    // unterminated tail is dropped from the result.
    EXPECT_TRUE(field.empty() && fields.empty() && !quoted) << "CSV text ends inside a line";
    return lines;
}

// Three-digit milliseconds and a UTC offset, as produced under TZ=UTC.
const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00)");

TEST_F(WatchView, LiveViewStaysWithinASmallTerminal) {
    // Fourteen measurements in a 10-row terminal, so the view must cut the list and count the
    // rest.
    constexpr unsigned short kColumns = 60, kRows = 10;
    const std::string longName = "CUSTOM/a custom counter with a long descriptive name/";
    std::vector<std::string> measures = {
        longName + "instance #01=1SELECT 40181095 FROM DUAL",
        "CUSTOM/database size (bytes) read by a statement of its own/#02=1SELECT 40181095 FROM DUAL",
        longName + "instance #03=1" + e2e::NoRowAfterTheTrial(db_->monitorUser),
    };
    // Measurements #04 to #14 add 11 more, for 14 in all.
    for (int i = 4; i <= 14; ++i)
        measures.push_back(longName + "instance #" + std::to_string(i) + "=1SELECT " +
                           std::to_string(i) + " FROM DUAL");
    scenario_.SetEnv("TERM", "xterm");
    const auto run = e2e::RunInTerminal(scenario_, "dbgauge", Watch(measures, {"--duration", "4"}),
                                        {kColumns, kRows, "", "", 120});
    // A timed-out run leaves no final screen worth checking.
    ASSERT_NE(run.exitCode, e2e::kTimedOut) << run.out;

    // The live view lies between the cursor being hidden and shown again.
    const size_t begin = run.out.find("\x1b[?25l"), end = run.out.find("\x1b[?25h");
    // The bytes before hiding the cursor set up the screen. Counts are reset after feeding them so
    // wraps, scrolls and moves are counted for the live view alone.
    ASSERT_NE(begin, std::string::npos) << run.out;
    ASSERT_NE(end, std::string::npos) << run.out;
    ASSERT_LT(begin, end);
    e2e::TerminalScreen screen(kColumns, kRows);
    screen.Feed(std::string_view(run.out).substr(0, begin));
    screen.ResetCounts();
    screen.Feed(std::string_view(run.out).substr(begin, end - begin));
    EXPECT_EQ(screen.wraps(), 0u) << "a line longer than the terminal is wide";
    EXPECT_EQ(screen.scrolls(), 0u) << "the view scrolled the terminal";
    EXPECT_EQ(screen.movesAboveTop(), 0u) << "the view moved up past the first row";
    EXPECT_TRUE(screen.unknown().empty()) << screen.unknown().front();
    // At least three cursor-up moves show the view was redrawn over itself during the 4-second run
    // rather than appended below.
    EXPECT_GE(screen.cursorUps(), 3u) << "the screen was not redrawn in place";

    // The last screen: the heading, the rows that fit in the order given, the rest counted.
    const auto rows = screen.Rows();
    std::string all;
    for (const auto &row : rows)
        all += row + "\n";
    ASSERT_EQ(rows.size(), kRows);
    EXPECT_NE(rows[0].find("elapsed 0:0"), std::string::npos) << all;
    EXPECT_NE(rows[0].find("remaining 0:0"), std::string::npos) << all;
    EXPECT_NE(rows[2].find("instance #01"), std::string::npos) << all;
    // The same number is shown with thousands separators for a plain counter.
    EXPECT_NE(rows[2].find("40,181,095"), std::string::npos) << all;
    EXPECT_NE(rows[3].find("#02"), std::string::npos) << all;
    // For the measurement named with (bytes), 40181095 / 1048576 is about 38.32, shown as 38.3
    // MiB.
    EXPECT_NE(rows[3].find("38.3 MiB"), std::string::npos) << all;
    EXPECT_NE(rows[4].find("instance #03  error: "), std::string::npos) << all;
    EXPECT_EQ(rows[4].find("2.2"), std::string::npos) << all;
    // Rows 5 to 8 hold #04 to #07 in the order given, so rows 2 to 8 show #01 to #07.
    for (int i = 4; i <= 7; ++i)
        EXPECT_NE(rows[static_cast<size_t>(i + 1)].find("instance #" + std::to_string(i)),
                  std::string::npos) << all;
    // With 14 measurements and 7 shown, the last row counts the remaining 7.
    EXPECT_EQ(rows[9], "... and 7 more") << all;
}

// The summary printed after the live view fits the same 60-column terminal: columns give
// way and names are shortened, so no line wraps and every measurement has one row.
TEST_F(WatchView, SummaryFitsASmallTerminalWithOneRowPerMeasurement) {
    // The terminal is 24 rows, but the screen fed below is 60 rows tall, so the summary is
    // measured for width without scrolling.
    constexpr unsigned short kColumns = 60, kRows = 24;
    const std::string longName = "CUSTOM/a custom counter with a long descriptive name/";
    const std::vector<std::string> measures = {
        longName + "instance #01=1SELECT 40181095 FROM DUAL",
        longName + "instance #02 (bytes)=1SELECT 1048576 FROM DUAL",
        longName + "instance #03=1SELECT 7 FROM DUAL",
        "short=1SELECT 12 FROM DUAL",
    };
    scenario_.SetEnv("TERM", "xterm");
    const auto run = e2e::RunInTerminal(scenario_, "dbgauge", Watch(measures, {"--duration", "3"}),
                                        {kColumns, kRows, "", "", 120});
    ASSERT_NE(run.exitCode, e2e::kTimedOut) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;

    // The summary follows the live view (after the cursor is shown again) and ends where
    // the run's details begin; it is followed on a fresh screen tall enough that nothing
    // scrolls.
    const size_t end = run.out.find("\x1b[?25h");
    ASSERT_NE(end, std::string::npos) << run.out;
    const size_t details = run.out.find("Run: ", end);
    ASSERT_NE(details, std::string::npos) << run.out;
    e2e::TerminalScreen screen(kColumns, 60);
    // Only the summary part is checked for wraps. The run's details are fed afterwards just to
    // complete the rows.
    screen.Feed(std::string_view(run.out).substr(end, details - end));
    EXPECT_EQ(screen.wraps(), 0u) << "a summary line longer than the terminal is wide";
    screen.Feed(std::string_view(run.out).substr(details));
    const auto rows = screen.Rows();
    std::string all;
    for (const auto &row : rows)
        all += row + "\n";
    // The heading row must be exactly "Summary", not merely contain it.
    const auto heading = std::find(rows.begin(), rows.end(), "Summary");
    ASSERT_NE(heading, rows.end()) << all;
    // Room for the heading, the column-title row and one row per measurement: 2 + 4 = 6 rows.
    ASSERT_GE(rows.end() - heading, 2 + static_cast<std::ptrdiff_t>(measures.size())) << all;
    const std::string &columns = *(heading + 1);
    for (const char *kept : {"MEAS", "ERRORS", "MEAN", "P95", "MAX"})
        EXPECT_NE(columns.find(kept), std::string::npos) << all;
    // A shortened name keeps its end.
    const std::vector<std::string> expected = {"#01", "(bytes)", "#03", "short"};
    // 1048576 is exactly 1 MiB, shown as 1.0 MiB for the measurement named with (bytes).
    const std::vector<std::string> values = {"40,181,095", "1.0 MiB", "7", "12"};
    for (size_t m = 0; m < measures.size(); ++m) {
        const std::string &row = *(heading + 2 + static_cast<std::ptrdiff_t>(m));
        EXPECT_NE(row.find(expected[m]), std::string::npos) << all;
        // The two leading spaces tie each value to a column gap rather than to a digit inside the
        // name.
        EXPECT_NE(row.find("  " + values[m]), std::string::npos) << all;
    }
    const std::string &after = *(heading + 2 + static_cast<std::ptrdiff_t>(measures.size()));
    // rfind with position 0 tests that the row starts with "Run: ".
    EXPECT_EQ(after.rfind("Run: ", 0), 0u) << "one row per measurement, then the run:\n" << all;
}

// The run's line after the summary, with a server given as a long connection string, is
// broken on purpose where a terminal would wrap it: at 60, 80 and 120 columns no line of
// the live view or of what follows it wraps, and the run's times are all there.
TEST_F(WatchView, RunLineFitsTerminalsOf60To120Columns) {
    // A key=value connection string longer than 80 characters, so the run line must be broken at
    // 60 and 80 columns.
    const std::string server = "host=" + db_->host + " port=" + db_->port + " dbname=" +
                               db_->database +
                               " application_name=dbgauge-terminal-width-test connect_timeout=10";
    ASSERT_GT(server.size(), 80u);
    scenario_.SetEnv("TERM", "xterm");
    for (const unsigned short columns : {60, 80, 120}) {
        SCOPED_TRACE(columns);
        const auto run = e2e::RunInTerminal(
            scenario_, "dbgauge",
            {"watch", "--server", server, "--user", db_->monitorUser, "--measure",
             "one=1SELECT 1 FROM DUAL", "--duration", "2"},
            {columns, 40, "", "", 120});
        ASSERT_NE(run.exitCode, e2e::kTimedOut) << run.out;
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const size_t begin = run.out.find("\x1b[?25l");
        ASSERT_NE(begin, std::string::npos) << run.out;
        // A 200-row screen keeps the whole output without scrolling. The counts are reset before
        // the live view, as in the first test.
        e2e::TerminalScreen screen(columns, 200);
        screen.Feed(std::string_view(run.out).substr(0, begin));
        screen.ResetCounts();
        screen.Feed(std::string_view(run.out).substr(begin));
        EXPECT_EQ(screen.wraps(), 0u) << "a line longer than the terminal is wide:\n" << run.out;
        std::string all;
        for (const auto &row : screen.Rows())
            all += row + "\n";
        const size_t at = all.find("Run: host=");
        ASSERT_NE(at, std::string::npos) << all;
        EXPECT_TRUE(std::regex_search(all.substr(at), std::regex(R"(\d\d:\d\d:\d\d to \d\d:\d\d:\d\d)")))
            << all;
        EXPECT_NE(all.find("Cycles: "), std::string::npos) << all;
        // Skipped when the password is empty, since finding an empty string always succeeds at
        // offset 0.
        if (!db_->monitorPassword.empty()) {
            EXPECT_EQ(run.out.find(db_->monitorPassword), std::string::npos);
        }
    }
}

TEST_F(WatchView, FailedSamplesHaveNoValueInEitherCsvLayout) {
    // Each run's trial takes the first row of a counter of its own.
    const auto measures = [this] {
        return std::vector<std::string>{
            "two point two=1SELECT 2.2 FROM DUAL",
            "no row, \"really\"=1" + e2e::NoRowAfterTheTrial(db_->monitorUser)};
    };
    const std::string csvPath = (scenario_.dir() / "samples.csv").string();
    const auto run = scenario_.Run(
        "dbgauge", Watch(measures(), {"--duration", "3", "--csv", csvPath, "--format", "csv"}));
    ASSERT_NE(run.exitCode, e2e::kTimedOut);
    // The same samples on standard output as in the file; the summary on standard error.
    EXPECT_EQ(run.out, Read("samples.csv"));
    EXPECT_NE(run.err.find("Summary"), std::string::npos) << run.err;

    // The long layout: one line per sample.
    const auto file = ParseCsv(Read("samples.csv"));
    ASSERT_GE(file.size(), 5u) << Read("samples.csv");
    EXPECT_EQ(file[0], (std::vector<std::string>{"time", "measurement", "kind", "value", "error"}));
    size_t good = 0, failed = 0;
    for (size_t i = 1; i < file.size(); ++i) {
        const auto &line = file[i];
        // ASSERT stops at the first malformed line, so later indexes into line are in range.
        ASSERT_EQ(line.size(), 5u);
        EXPECT_TRUE(std::regex_match(line[0], kIsoTime)) << line[0];
        EXPECT_EQ(line[2], "value");
        if (line[1] == "two point two") {
            ++good;
            EXPECT_EQ(line[3], "2.2");
            EXPECT_EQ(line[4], "");
        } else {
            ++failed;
            EXPECT_EQ(line[1], "no row, \"really\"");
            EXPECT_EQ(line[3], "") << "a failed sample has no value";
            EXPECT_NE(line[4], "") << "a failed sample has its error";
        }
    }
    // A 3-second run at SamplingRate=1 should give at least two samples of each kind.
    EXPECT_GE(good, 2u);
    EXPECT_GE(failed, 2u);

    // The wide layout: one line per cycle, one column per measurement.
    const auto wideRun = scenario_.Run(
        "dbgauge", Watch(measures(), {"--duration", "3", "--format", "csv", "--wide"}));
    ASSERT_NE(wideRun.exitCode, e2e::kTimedOut);
    const auto wide = ParseCsv(wideRun.out);
    ASSERT_GE(wide.size(), 3u) << wideRun.out;
    EXPECT_EQ(wide[0], (std::vector<std::string>{"time", "two point two", "no row, \"really\""}));
    for (size_t i = 1; i < wide.size(); ++i) {
        EXPECT_TRUE(std::regex_match(wide[i].at(0), kIsoTime)) << wide[i].at(0);
        // Each wide row holds its time, 2.2 for the good measurement, and an empty field for the
        // failing one.
        EXPECT_EQ(wide[i], (std::vector<std::string>{wide[i][0], "2.2", ""}));
    }
}

TEST_F(WatchView, OutputOptionsThatMakeNoSenseAreRefusedBeforeTheRun) {
    // --wide without --format csv is refused with status 2, and the message names both options.
    const auto wide = scenario_.Run("dbgauge", Watch({"one=1SELECT 1 FROM DUAL"}, {"--wide"}));
    EXPECT_EQ(wide.exitCode, 2) << wide.err;
    EXPECT_NE(wide.err.find("--wide"), std::string::npos) << wide.err;
    EXPECT_NE(wide.err.find("--format csv"), std::string::npos) << wide.err;
    const auto format = scenario_.Run("dbgauge", Watch({"one=1SELECT 1 FROM DUAL"}, {"--format", "xml"}));
    // An unknown format only needs a nonzero status, but the message must list every accepted
    // format.
    EXPECT_NE(format.exitCode, 0);
    for (const char *allowed : {"xml", "text", "csv", "jsonl"})
        EXPECT_NE(format.err.find(allowed), std::string::npos) << format.err;
    // Neither refused run may print anything on standard output.
    EXPECT_EQ(wide.out + format.out, "");
}

TEST_F(WatchView, JsonLinesAreReadByAStrictJsonReader) {
    // Holds a quote, a backslash, a tab and the byte 0xFF, which is not valid UTF-8 on its own.
    const std::string odd = "odd \"name\" \\ with\ta tab and a bad byte \xFF";
    const auto run = scenario_.Run(
        "dbgauge", Watch({odd + "=1SELECT 2.2 FROM DUAL", "rate=2SELECT 5 FROM DUAL",
                          "broken=1" + e2e::NoRowAfterTheTrial(db_->monitorUser)},
                         {"--duration", "3", "--format", "jsonl"}));
    ASSERT_NE(run.exitCode, e2e::kTimedOut);
    std::ofstream(scenario_.dir() / "run.jsonl", std::ios::binary) << run.out;

    // Each line read as strict JSON (no NaN or Infinity, well-formed UTF-8), written back
    // with sorted keys and ASCII escapes.
    const char *script = R"(
import json, sys
def refuse(constant):
    raise ValueError("not JSON: " + constant)
text = open(sys.argv[1], "rb").read().decode("utf-8")
for line in text.split("\n")[:-1]:
    print(json.dumps(json.loads(line, parse_constant=refuse), sort_keys=True))
)";
    // Python's strict UTF-8 decode and parse_constant reject bad bytes, NaN and Infinity.
    // json.dumps then re-emits each line with sorted keys, ASCII escapes and ", " / ": "
    // separators, which the string searches below depend on.
    const auto parsed = scenario_.RunProgram("/usr/bin/python3",
                                             {"-c", script, (scenario_.dir() / "run.jsonl").string()});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << run.out;
    const auto lines = e2e::LinesStartingWith(parsed.out, "{");
    // Every output line must have parsed into an object; none may be skipped.
    ASSERT_EQ(lines.size(), e2e::LinesStartingWith(run.out, "").size());
    ASSERT_GE(lines.size(), 4u);

    const std::string oddJson = "\"odd \\\"name\\\" \\\\ with\\ta tab and a bad byte \\ufffd\"";
    size_t odd22 = 0, rates = 0, broken = 0, cycles = 0;
    // Each sample carries its cycle: in order, none after its cycle's line, and every
    // cycle of a sample has its line.
    size_t sampleCycle = 0;
    std::set<size_t> sampleCycles;
    const std::regex cycleField("\"cycle\": ([0-9]+)[,}]");
    // The last line is the summary, checked separately after the loop.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string &line = lines[i];
        std::smatch cycleOf;
        if (line.find("\"type\": \"sample\"") != std::string::npos) {
            ASSERT_TRUE(std::regex_search(line, cycleOf, cycleField)) << line;
            const size_t cycle = std::stoul(cycleOf[1]);
            // Cycle numbers never go down, and each must exceed the count of cycle lines already
            // seen, so a sample always precedes its cycle's line.
            EXPECT_GE(cycle, sampleCycle) << line;
            EXPECT_GT(cycle, cycles) << "a sample after its cycle's line: " << line;
            sampleCycle = cycle;
            sampleCycles.insert(cycle);
            const bool rate = line.find("\"rate\": true") != std::string::npos;
            EXPECT_NE(line.find(rate ? "\"unit\": \"count/s\"" : "\"unit\": \"count\""),
                      std::string::npos) << line;
            // With sorted keys "rate" directly follows "object", so this checks that the object is
            // null.
            EXPECT_NE(line.find("\"object\": null, \"rate\""), std::string::npos)
                << "a --measure names no object: " << line;
        }
        if (line.find("\"type\": \"cycle\"") != std::string::npos) {
            ++cycles;
            // Cycle lines are numbered 1, 2, 3 and so on in order.
            EXPECT_TRUE(std::regex_search(line, std::regex("\"number\": " + std::to_string(cycles) + "[,}]")))
                << line;
            continue;
        }
        ASSERT_NE(line.find("\"type\": \"sample\""), std::string::npos) << line;
        EXPECT_TRUE(std::regex_search(line, std::regex("\"time\": \"[-0-9T:.]+\\+00:00\""))) << line;
        if (line.find("\"measurement\": " + oddJson) != std::string::npos) {
            ++odd22;
            // "value" sorts last among the keys, so it is followed by the closing brace.
            EXPECT_NE(line.find("\"value\": 2.2}"), std::string::npos) << line;
            EXPECT_NE(line.find("\"error\": null"), std::string::npos) << line;
        } else if (line.find("\"measurement\": \"rate\"") != std::string::npos) {
            ++rates;
            EXPECT_NE(line.find("\"rate\": true"), std::string::npos) << line;
        } else {
            ++broken;
            EXPECT_NE(line.find("\"measurement\": \"broken\""), std::string::npos) << line;
            EXPECT_NE(line.find("\"value\": null"), std::string::npos) << line;
            EXPECT_EQ(line.find("\"error\": null"), std::string::npos) << line;
        }
    }
    EXPECT_GE(odd22, 2u);
    EXPECT_GE(rates, 1u);
    EXPECT_GE(broken, 2u);
    EXPECT_GE(cycles, 1u) << "each finished cycle is a line of its own";
    // Every sample's cycle is at least 1; a set as large as the cycle count whose largest member
    // equals it is exactly 1 to n.
    EXPECT_EQ(sampleCycles.size(), cycles) << "every sample's cycle has its line";
    if (!sampleCycles.empty()) {
        EXPECT_EQ(*sampleCycles.rbegin(), cycles);
    }
    const std::string &summary = lines.back();
    EXPECT_NE(summary.find("\"type\": \"summary\""), std::string::npos) << summary;
    const size_t first = summary.find(oddJson), second = summary.find("\"rate\""),
                 third = summary.find("\"broken\"");
    // The summary lists measurements in the order they were given, not sorted by name.
    EXPECT_TRUE(first < second && second < third) << "measurements in the order given: " << summary;
    // The run's details in the summary.
    EXPECT_NE(summary.find("\"server\": \"" + db_->connect + "\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"command_line\": \"dbgauge watch --server "), std::string::npos)
        << summary;
    // No --fail-if was given, so the threshold list is empty.
    EXPECT_NE(summary.find("\"thresholds\": []"), std::string::npos) << summary;
}

} // namespace
