// The sinks of a run together: standard output lost on a failed write while the files
// keep every sample, the texts for a person moving off a lost live view, and the
// exposition written once, whole, at the run's end, its failure to reach the reader kept.
#include "tests/tools/crafted_run.h"
#include "tools/run/cycles.h"
#include "tools/sinks/csv_writer.h"
#include "tools/sinks/exposition_writer.h"
#include "tools/sinks/jsonl_writer.h"
#include "tools/sinks/outputs.h"
#include "tools/sinks/table_view.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kStart = 1797107101.25;

using watch_test::Failed;
using watch_test::Good;

// A stream every write to which fails once flushed, as a full disk's: ENOSPC.
class FullDisk {
public:
    FullDisk() : out_(std::fopen("/dev/full", "w")) {}
    ~FullDisk() {
        if (out_)
            std::fclose(out_);
    }
    std::FILE *get() const { return out_; }

private:
    std::FILE *out_;
};

// A file in the test's temporary directory, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::string &name)
        : path_((std::filesystem::temp_directory_path() /
                 (name + "." + std::to_string(getpid()))).string()) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string &path() const { return path_; }
    std::string Text() const {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

size_t Lines(const std::string &text) {
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

const std::vector<std::string> kNames{"commits", "logons"};

struct EndOfRun {
    watch::RunDetails details;
    std::vector<watch::Statistics> statistics{2};
    watch::RunEnd end{details, statistics};
};

TEST(Outputs, StandardOutputLostOnAFailedWriteWhileTheFileKeepsEverySample) {
    FullDisk full;
    ASSERT_NE(full.get(), nullptr);
    TempFile csvFile("outputs_test.csv");
    watch::Outputs outputs(full.get());
    auto csv = std::make_unique<watch::CsvWriter>(csvFile.path(), kNames);
    ASSERT_TRUE(csv->ok());
    outputs.AddFile(std::move(csv));
    outputs.SetStandardOutput(std::make_unique<watch::JsonlWriter>(full.get(), kNames));
    EXPECT_EQ(outputs.lost(), "");

    outputs.Take({Good(0, kStart, 1), Good(1, kStart, 2)}, {});
    EXPECT_NE(outputs.lost(), "") << "a write to a full disk must lose standard output";
    const std::string reason = outputs.lost();
    outputs.Take({Good(0, kStart + 1, 3), Failed(1, kStart + 1, "gone")},
                 {{1, kStart, 0.01, false}});
    EXPECT_EQ(outputs.lost(), reason) << "the first reason is kept";
    EndOfRun run;
    outputs.End(run.end);
    EXPECT_EQ(outputs.lost(), reason);
    // The header and all four samples, though standard output failed after the first pass.
    EXPECT_EQ(Lines(csvFile.Text()), 5u) << csvFile.Text();
}

TEST(Outputs, TextsForAPersonGoBesideTheLiveViewUntilItIsLost) {
    FullDisk full;
    watch::Outputs outputs(full.get());
    auto view = std::make_unique<watch::TableView>(full.get(), kNames, false);
    watch::TableView *shown = view.get();
    outputs.SetStandardOutput(std::move(view), shown);
    EXPECT_EQ(outputs.view(), shown);
    EXPECT_EQ(outputs.ForPerson(), full.get());
    outputs.Take({Good(0, kStart, 1)}, {});
    EXPECT_NE(outputs.lost(), "");
    EXPECT_EQ(outputs.ForPerson(), stderr);
}

TEST(Outputs, TextsForAPersonGoToStandardErrorBesideMachineOutput) {
    std::FILE *memory = std::tmpfile();
    ASSERT_NE(memory, nullptr);
    {
        watch::Outputs outputs(memory);
        outputs.SetStandardOutput(std::make_unique<watch::CsvWriter>(memory, kNames));
        EXPECT_EQ(outputs.view(), nullptr);
        EXPECT_EQ(outputs.ForPerson(), stderr);
        outputs.Take({Good(0, kStart, 1)}, {});
        EXPECT_EQ(outputs.lost(), "");
    }
    std::fclose(memory);
}

// The text a stream holds, read from its start.
std::string Contents(std::FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        text.append(buffer, n);
    return text;
}

std::vector<metrics::Series> TwoGauges() {
    std::vector<metrics::Series> series(2);
    series[0].family = "dbgauge_commits";
    series[1].family = "dbgauge_logons";
    return series;
}

TEST(ExpositionWriter, WritesOneWholeExpositionOfTheLastSamplesAtTheEnd) {
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    watch::ExpositionWriter writer(out, TwoGauges(), metrics::ExpositionFormat::OpenMetrics);
    writer.Take({Good(0, kStart, 7), Good(1, kStart, 3)});
    writer.Take({Good(0, kStart + 1, 9), Failed(1, kStart + 1, "gone")});
    EXPECT_EQ(Contents(out), "") << "nothing before the run's end";

    EndOfRun run;
    EXPECT_EQ(writer.End(run.end), "");
    const std::string text = Contents(out);
    std::vector<metrics::SeriesState> states(2);
    for (const auto &sample : {Good(0, kStart, 7), Good(1, kStart, 3), Good(0, kStart + 1, 9),
                               Failed(1, kStart + 1, "gone")})
        metrics::Fold(states[sample.measurement], sample);
    EXPECT_EQ(text, metrics::Exposition(TwoGauges(), states)) << text;
    EXPECT_NE(text.find("dbgauge_commits"), std::string::npos);
    EXPECT_NE(text.find("# EOF"), std::string::npos);
    EXPECT_EQ(text.find("# EOF"), text.rfind("# EOF")) << "one exposition, not one per pass";
    std::fclose(out);
}

TEST(ExpositionWriter, AnEndThatCannotBeWrittenSaysWhyAndLosesStandardOutput) {
    FullDisk full;
    watch::Outputs outputs(full.get());
    outputs.SetStandardOutput(std::make_unique<watch::ExpositionWriter>(
        full.get(), TwoGauges(), metrics::ExpositionFormat::PrometheusText));
    outputs.Take({Good(0, kStart, 7)}, {});
    EXPECT_EQ(outputs.lost(), "") << "the exposition writes nothing before the end";
    EndOfRun run;
    outputs.End(run.end);
    EXPECT_NE(outputs.lost(), "");
}

// A sample as the monitor hands it over: read at `time`, handed over `after` seconds later.
watch::Sample Arrived(watch::Sample sample, double after) {
    sample.arrived = sample.time + after;
    return sample;
}

// The passes of a run as its loop makes them: each pass's samples numbered by the cycle
// tracker, then handed to the sinks with the cycles completed. The rate comes first in
// the columns and reports from the second cycle on. The wide CSV keeps each value in the
// row of the cycle that read it; the JSON lines give each cycle's line right after its
// own samples, with the time from its first sample's time to its last hand-over, as the
// summary's mean takes it.
TEST(Outputs, EachValueInItsCyclesRowAndEachCycleRightAfterItsSamples) {
    watch_test::LocalZone zone("UTC");
    TempFile wideFile("outputs_test_wide.csv");
    std::FILE *jsonl = std::tmpfile();
    ASSERT_NE(jsonl, nullptr);
    const std::vector<std::string> names{"commits per second", "table scans"};
    watch::CycleTracker tracker(1.0, names.size());
    {
        watch::Outputs outputs(jsonl);
        outputs.AddFile(
            std::make_unique<watch::CsvWriter>(wideFile.path(), names, watch::CsvLayout::Wide));
        outputs.SetStandardOutput(std::make_unique<watch::JsonlWriter>(jsonl, names));
        const std::vector<std::vector<watch::Sample>> passes = {
            {Arrived(Good(1, kStart, 107), 0.004)},
            {Arrived(Good(0, kStart + 1, 0.5, true), 0.003),
             Arrived(Good(1, kStart + 1, 112), 0.006)},
            {Arrived(Good(0, kStart + 2, 0.75, true), 0.002)},
            {Arrived(Good(1, kStart + 2, 117), 0.009)},
        };
        for (auto samples : passes) {
            tracker.Number(samples);
            outputs.Take(samples, tracker.TakeComplete(false));
        }
        outputs.Take({}, tracker.TakeComplete(true));
        EndOfRun run;
        run.details.names = names;
        outputs.End(run.end);
    }
    EXPECT_EQ(wideFile.Text(), "time,commits per second,table scans\n"
                               "2026-12-12T20:25:01.250+00:00,,107\n"
                               "2026-12-12T20:25:02.250+00:00,0.5,112\n"
                               "2026-12-12T20:25:03.250+00:00,0.75,117\n");
    std::istringstream lines(Contents(jsonl));
    std::fclose(jsonl);
    std::vector<std::string> order;
    std::vector<double> seconds;
    const std::regex cycleLine(R"(\{"type":"cycle","number":(\d+),.*"seconds":([0-9.e-]+),)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, cycleLine)) {
            order.push_back("cycle " + match[1].str());
            seconds.push_back(std::stod(match[2].str()));
        } else if (std::regex_search(line, match, std::regex(R"("type":"sample".*"cycle":(\d+))"))) {
            order.push_back("sample " + match[1].str());
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"sample 1", "cycle 1", "sample 2", "sample 2",
                                               "cycle 2", "sample 3", "sample 3", "cycle 3"}));
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_NEAR(seconds[0], 0.004, 1e-6);
    EXPECT_NEAR(seconds[1], 0.006, 1e-6);
    EXPECT_NEAR(seconds[2], 0.009, 1e-6);
    EXPECT_NEAR(tracker.Figures().meanSeconds, (0.004 + 0.006 + 0.009) / 3, 1e-6);
    EXPECT_NEAR(tracker.Figures().maxSeconds, 0.009, 1e-6);
}

} // namespace
