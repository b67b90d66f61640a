// The sinks of a run together: standard output lost on a failed write while the files
// keep every sample, the texts for a person moving off a lost live view, and the
// exposition written once, whole, at the run's end, its failure to reach the reader kept.
#include "tests/tools/crafted_run.h"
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

} // namespace
