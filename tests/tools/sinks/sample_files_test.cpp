// The sample files for programs: CSV (long and wide) and JSON lines.
#include "tests/tools/crafted_run.h"
#include "include/dbgauge.h"
#include "tools/sinks/csv_writer.h"
#include "tools/run/cycles.h"
#include "tools/sinks/jsonl_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr double kStart = 1797107101.25; // 2026-12-12T20:25:01.250 UTC

using watch_test::Failed;
using watch_test::Good;

// Everything a writer put on a stream in memory.
class MemoryStream {
public:
    // open_memstream sets buffer_ and size_ on each flush; Text flushes first, so output still
    // buffered in the stream is counted.
    MemoryStream() : out_(open_memstream(&buffer_, &size_)) {}
    ~MemoryStream() {
        // fclose comes before free, because closing does a last flush that can update buffer_.
        std::fclose(out_);
        std::free(buffer_);
    }
    std::FILE *get() { return out_; }
    std::string Text() {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }

private:
    // Declared before out_, so its nullptr initializer runs before the constructor opens the
    // stream and never overwrites what open_memstream stored.
    char *buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE *out_;
};

TEST(CsvFile, FieldsQuotedWhereNeeded) {
    // A field is quoted only when it holds a comma, a quote, a newline or a carriage return, with
    // inner quotes doubled; an invalid byte becomes the UTF-8 replacement character, unquoted; an
    // empty field stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"user commits", "user commits"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto &[text, field] : cases)
        EXPECT_EQ(watch::CsvField(text), field) << text;
}

TEST(CsvFile, LongLayoutLeavesAFailedSampleWithoutAValue) {
    watch_test::LocalZone zone("UTC");
    MemoryStream out;
    {
        // The long layout writes one row per sample, under the header time, measurement, kind,
        // value, error.
        watch::CsvWriter csv(out.get(), {"commits, per second", "broken"});
        // The true argument marks a rate, written as kind rate; the failed sample leaves value
        // empty, and its error, with a comma and quotes, is quoted.
        csv.Write({Good(0, kStart, 2.2, true), Failed(1, kStart + 0.5, "no row, \"really\"")});
        EXPECT_TRUE(csv.ok());
    }
    EXPECT_EQ(out.Text(), "time,measurement,kind,value,error\n"
                          "2026-12-12T20:25:01.250+00:00,\"commits, per second\",rate,2.2,\n"
                          "2026-12-12T20:25:01.750+00:00,broken,value,,\"no row, \"\"really\"\"\"\n");
}

TEST(CsvFile, WideLayoutHasOneRowPerCycle) {
    watch_test::LocalZone zone("UTC");
    MemoryStream out;
    // The wide layout writes one column per name, with the comma in b,c quoted in the header.
    watch::CsvWriter csv(out.get(), {"a", "b,c", "d"}, watch::CsvLayout::Wide);
    // Cycle 1 complete; cycle 2 with a failed sample and a missing one, ended by "a"
    // coming again; cycle 3 unfinished until Finish.
    csv.Write({Good(0, kStart, 1), Good(1, kStart + 0.1, 0.1 + 0.2), Good(2, kStart + 0.2, 3)});
    // Its row shows both gaps as empty fields: b,c for the failure and d for the missing sample.
    csv.Write({Good(0, kStart + 1, 2), Failed(1, kStart + 1.1, "gone")});
    csv.Write({Good(0, kStart + 2, 3), Good(2, kStart + 2.1, 40181095)});
    const std::string beforeFinish = out.Text();
    csv.Finish();
    // Each row carries its cycle's first sample time; 0.1 + 0.2 keeps all its digits rather than
    // being rounded to 0.3.
    EXPECT_EQ(beforeFinish, "time,a,\"b,c\",d\n"
                            "2026-12-12T20:25:01.250+00:00,1,0.30000000000000004,3\n"
                            "2026-12-12T20:25:02.250+00:00,2,,\n");
    // Finish writes the open cycle; 40181095 prints as a whole number, not in exponent form.
    EXPECT_EQ(out.Text().substr(beforeFinish.size()), "2026-12-12T20:25:03.250+00:00,3,,40181095\n");
}

TEST(CsvFile, AFileThatCannotBeCreatedIsNotOk) {
    // Creating the file fails, so ok() is false.
    watch::CsvWriter csv("/nonexistent-directory/samples.csv", {"a"});
    EXPECT_FALSE(csv.ok());
    csv.Write({Good(0, kStart, 1)}); // and writing to it is harmless
}

TEST(JsonLines, StringsEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\tnew\nline\r", "\"tab\\tnew\\nline\\r\""},
        {"nul\0bell\x07" "esc\x1B del\x7F"s, "\"nul\\u0000bell\\u0007esc\\u001b del\\u007f\""},
        {"\b\f", "\"\\b\\f\""},
        {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
        {"bad \xFF\xC0\xAF", "\"bad \\ufffd\\ufffd\\ufffd\""},
        {"sep\xE2\x80\xA8para\xE2\x80\xA9", "\"sep\\u2028para\\u2029\""},
    };
    for (const auto &[text, json] : cases)
        EXPECT_EQ(watch::JsonString(text), json) << text;
}

TEST(JsonLines, NumbersFiniteOrNull) {
    // Finite values print in a short form, small ones with an exponent; NaN and infinities, which
    // JSON cannot hold, become null.
    EXPECT_EQ(watch::JsonNumber(2.2), "2.2");
    EXPECT_EQ(watch::JsonNumber(-1e-7), "-1e-07");
    EXPECT_EQ(watch::JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(watch::JsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonLines, SamplesCyclesAndSummary) {
    watch_test::LocalZone zone("UTC");
    MemoryStream out;
    // Only the first measurement has a picked name, so the second's object, counter and instance
    // are null.
    const watch::PickedName commitsPick{"V$SYSSTAT", "user commits", "1/db"};
    // The expected units are count/s for the rate and bytes for the name ending in (bytes).
    watch::JsonlWriter jsonl(out.get(), {"commits", "say \"x\" (bytes)"}, {commitsPick});
    watch::Sample rate = Good(0, kStart, 12.5, true), failed = Failed(1, kStart, "no\trow");
    // The cycle number is set by hand here; in the outputs test CycleTracker::Number assigns it.
    rate.cycle = failed.cycle = 3;
    jsonl.Write({rate, failed});
    // Number, start, seconds and late, written as one cycle line.
    jsonl.WriteCycle({1, kStart, 0.0125, true});
    watch::RunDetails run;
    run.server = "db1/shop";
    run.user = "monitor";
    run.serverVersion = "16.4";
    run.libraryPath = "/opt/dbgauge/lib/libdbgauge.so";
    run.commandLine = "dbgauge watch --server db1/shop";
    // Start and end are epoch seconds and print in the local zone, here one second before and nine
    // seconds after kStart.
    run.start = kStart - 1;
    run.end = kStart + 9;
    run.interval = 5;
    run.names = {"commits", "say \"x\" (bytes)"};
    // One value string per measurement, reported as value_string in the summary.
    run.valueStrings = {"2SELECT 1", "1SELECT x"};
    run.picked = {commitsPick};
    // A signal number here makes the summary end with "interrupted":true.
    run.interruptedBy = SIGINT;
    // Two cycles, one of them late: the mean is (0.0125 + 0.01) / 2 = 0.01125 and the max is
    // 0.0125.
    run.cycles = watch::FiguresOf({{1, kStart, 0.0125, true}, {2, kStart + 5, 0.01, false}});
    // Each result holds the text, measurement, comparison, limit, whether it crossed, and the
    // first crossing's time and value; the uncrossed one prints null for both.
    run.thresholds = {{"commits>14", "commits", ">", 14, true, kStart + 5, 15},
                      {"commits<1", "commits", "<", 1, false, 0, 0}};
    watch::Statistics commits;
    commits.samples = 2;
    commits.min = 10;
    commits.mean = 12.5;
    commits.p50 = 12;
    commits.p95 = 14.5;
    commits.p99 = 15;
    commits.max = 15;
    // A rate, so its change prints null.
    commits.isRate = true;
    // A measurement with failures only: its figures print null, while first and last failure,
    // outages and longest outage describe its downtime.
    watch::Statistics never;
    never.errors = 2;
    never.lastError = "no\trow";
    never.firstFailure = kStart;
    never.lastFailure = kStart + 5;
    never.outages = 1;
    never.longestOutage = 5;
    jsonl.WriteSummary(run, {commits, never});
    EXPECT_TRUE(jsonl.ok());
    // The fields of earlier versions first, as they were; the added ones after them.
    EXPECT_EQ(out.Text(),
              "{\"type\":\"sample\",\"time\":\"2026-12-12T20:25:01.250+00:00\",\"measurement\":"
              "\"commits\",\"value\":12.5,\"rate\":true,\"error\":null,\"cycle\":3,"
              "\"unit\":\"count/s\",\"object\":\"V$SYSSTAT\",\"counter\":\"user commits\","
              "\"instance\":\"1/db\"}\n"
              "{\"type\":\"sample\",\"time\":\"2026-12-12T20:25:01.250+00:00\",\"measurement\":"
              "\"say \\\"x\\\" (bytes)\",\"value\":null,\"rate\":false,\"error\":\"no\\trow\","
              "\"cycle\":3,\"unit\":\"bytes\",\"object\":null,\"counter\":null,\"instance\":null}\n"
              "{\"type\":\"cycle\",\"number\":1,\"start\":\"2026-12-12T20:25:01.250+00:00\","
              "\"seconds\":0.0125,\"late\":true}\n"
              "{\"type\":\"summary\",\"start\":\"2026-12-12T20:25:00.250+00:00\",\"end\":"
              "\"2026-12-12T20:25:10.250+00:00\",\"interval\":5,\"cycles\":2,\"late_cycles\":1,"
              "\"cycle_seconds_mean\":0.01125,\"cycle_seconds_max\":0.0125,"
              "\"version\":\"" DBGAUGE_VERSION "\",\"server\":\"db1/shop\",\"user\":\"monitor\","
              "\"server_version\":\"16.4\",\"library\":\"/opt/dbgauge/lib/libdbgauge.so\","
              "\"command_line\":\"dbgauge watch --server db1/shop\","
              "\"thresholds\":[{\"text\":\"commits>14\",\"measurement\":\"commits\","
              "\"comparison\":\">\",\"limit\":14,\"crossed\":true,"
              "\"first_crossed\":\"2026-12-12T20:25:06.250+00:00\",\"first_crossed_value\":15},"
              "{\"text\":\"commits<1\",\"measurement\":\"commits\",\"comparison\":\"<\","
              "\"limit\":1,\"crossed\":false,\"first_crossed\":null,"
              "\"first_crossed_value\":null}],"
              "\"measurements\":[{\"name\":\"commits\",\"samples\":2,\"failed\":0,\"min\":10,"
              "\"mean\":12.5,\"p50\":12,\"p95\":14.5,\"p99\":15,\"max\":15,\"change\":null,"
              "\"last_error\":null,\"unit\":\"count/s\",\"value_string\":\"2SELECT 1\","
              "\"object\":\"V$SYSSTAT\",\"counter\":\"user commits\",\"instance\":\"1/db\","
              "\"first_failure\":null,\"last_failure\":null,\"outages\":0,"
              "\"longest_outage_seconds\":null},"
              "{\"name\":\"say \\\"x\\\" (bytes)\",\"samples\":0,\"failed\":2,"
              "\"min\":null,\"mean\":null,\"p50\":null,\"p95\":null,\"p99\":null,"
              "\"max\":null,\"change\":null,\"last_error\":\"no\\trow\",\"unit\":\"bytes\","
              "\"value_string\":\"1SELECT x\",\"object\":null,\"counter\":null,\"instance\":null,"
              "\"first_failure\":\"2026-12-12T20:25:01.250+00:00\","
              "\"last_failure\":\"2026-12-12T20:25:06.250+00:00\",\"outages\":1,"
              "\"longest_outage_seconds\":5}],\"interrupted\":true}\n");
}

} // namespace
