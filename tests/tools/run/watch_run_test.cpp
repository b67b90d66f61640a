// The pieces of a watch run that need no server: seconds from the command line, the
// cycles told apart by the samples, the summary's change over the run, and the check of
// an output file before the run.
#include "tools/run/cycles.h"
#include "tools/run/interval.h"
#include "tools/run/output_files.h"
#include "tools/run/running_summary.h"
#include "tools/report/summary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Failed samples get an error text, which the summary keeps as a measurement's last error.
watch::Sample At(size_t measurement, double time, double value = 0, bool failed = false,
                 bool isRate = false) {
    watch::Sample s;
    s.measurement = measurement;
    s.time = time;
    s.value = value;
    s.failed = failed;
    s.isRate = isRate;
    if (failed)
        s.error = "ORA-00942: table or view does not exist";
    return s;
}

TEST(WatchSeconds, OnlyFiniteNumbersWithinRange) {
    struct Case {
        std::string text;
        bool allowZero;
        std::optional<double> expected;
    };
    // Only finite, non-negative plain numbers pass, and zero only with allowZero; 1e999 overflows
    // to infinity and is refused, as is any unit or an empty text.
    const std::vector<Case> cases = {
        {"5", false, 5},       {"0.25", false, 0.25}, {"0", true, 0},  {"0", false, {}},
        {"inf", true, {}},     {"nan", true, {}},     {"-1", true, {}}, {"1e999", true, {}},
        {"5s", true, {}},      {"", true, {}},        {"five", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(watch::ParseSeconds(c.text, c.allowZero), c.expected);
    }
}

// --duration takes seconds, or a number with its unit.
TEST(WatchSeconds, DurationTakesSecondsOrAUnit) {
    // A suffix of s, m or h scales by 1, 60 or 3600, so 1.5h is 5400; a unit alone, a space before
    // it, a doubled unit, a negative number, or a product that overflows, as 1e308h does, is
    // refused.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"0", 0},        {"90", 90},     {"30s", 30},   {"1m", 60},   {"1.5h", 5400},
        {"0m", 0},       {"m", {}},      {"5x", {}},    {"-1m", {}},  {"1e308h", {}},
        {"infh", {}},    {"5 m", {}},    {"1mm", {}},   {"", {}},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(watch::ParseDuration(text), expected);
    }
}

// --interval paces the monitor, which takes 0.1 s to a day: anything else is refused
// rather than left to the monitor, which would ignore it and sample at its own rate.
TEST(WatchSeconds, IntervalWithinWhatTheMonitorTakes) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Both ends, 0.1 and 86400, are accepted; just past them, 0.05 and 86401 are not.
    const std::vector<Case> cases = {
        {"0.1", 0.1}, {"1", 1},       {"2.5", 2.5},  {"86400", 86400}, {"0.05", {}},
        {"0", {}},    {"86401", {}},  {"1e9", {}},   {"-1", {}},       {"nan", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(watch::ParseInterval(c.text), c.expected);
    }
}

// The interval a run without --interval is shown at is the monitor's: the environment's
// when it sets one the monitor takes, else the configuration's.
TEST(WatchSeconds, MonitorIntervalFollowsWhatTheMonitorReads) {
    const fs::path config = fs::temp_directory_path() / ("watch-interval-" +
                                                         std::to_string(getpid()) + ".cfg");
    std::ofstream(config) << "[V$ Monitor]\nSamplingRate=7\n";
    // Cleared first, so the configuration's SamplingRate of 7 is what the interval comes from.
    unsetenv("DBGAUGE_SAMPLING_RATE");
    EXPECT_EQ(watch::MonitorInterval(config.string()), 7);
    // PaceMonitorAt sets the variable with three decimals, and the interval then follows it over
    // the configuration.
    watch::PaceMonitorAt(2.5);
    EXPECT_STREQ(std::getenv("DBGAUGE_SAMPLING_RATE"), "2.500");
    EXPECT_EQ(watch::MonitorInterval(config.string()), 2.5);
    // 0.01 is below the 0.1 floor, so the interval falls back to the configuration's 7.
    setenv("DBGAUGE_SAMPLING_RATE", "0.01", 1); // the monitor ignores it
    EXPECT_EQ(watch::MonitorInterval(config.string()), 7);
    unsetenv("DBGAUGE_SAMPLING_RATE");
    fs::remove(config);
}

TEST(WatchCycles, SamplesThatArriveTogetherAreOneCycle) {
    // Against the 1.0 given here, cycle 2 starting 1.01 s after cycle 1 is on time, while cycle
    // 3's gap of 2.21 s makes it late.
    watch::CycleTracker tracker(1.0);
    // Two measurements a cycle; the third cycle comes 2.2 s after the second (late), the
    // fourth repeats measurement 0 within a few milliseconds of the third's samples.
    tracker.Add({At(0, 100.00), At(1, 100.05)});
    // One Add may carry more than one cycle: measurement 0 reappearing at 103.22 begins cycle 3.
    tracker.Add({At(0, 101.01), At(1, 101.02), At(0, 103.22), At(1, 103.30)});
    // Cycle 4 opens because measurement 0 repeats, not because of a gap, so it is not late.
    tracker.Add({At(0, 103.31)});
    // Passing true also hands over the still-open cycle 4, with its single sample and zero
    // seconds.
    const auto cycles = tracker.TakeComplete(true);
    ASSERT_EQ(cycles.size(), 4u);
    EXPECT_EQ(cycles[0].number, 1u);
    EXPECT_DOUBLE_EQ(cycles[0].start, 100.00);
    // A cycle's seconds run from its first sample's time to its last: 100.05 - 100.00, and for
    // cycle 3, 103.30 - 103.22 = 0.08.
    EXPECT_NEAR(cycles[0].seconds, 0.05, 1e-9);
    EXPECT_FALSE(cycles[1].late);
    EXPECT_TRUE(cycles[2].late);
    EXPECT_NEAR(cycles[2].seconds, 0.08, 1e-9);
    EXPECT_EQ(cycles[3].number, 4u);
    EXPECT_FALSE(cycles[3].late);

    const auto figures = watch::FiguresOf(cycles);
    EXPECT_EQ(figures.cycles, 4u);
    EXPECT_EQ(figures.late, 1u);
    EXPECT_NEAR(figures.maxSeconds, 0.08, 1e-9);
    // Cycle 2 ran from 101.01 to 101.02, which is 0.01 s, and the single-sample cycle 4 counts as
    // zero in the mean.
    EXPECT_NEAR(figures.meanSeconds, (0.05 + 0.01 + 0.08 + 0) / 4, 1e-9);
}

TEST(WatchSummary, ValuesGetTheirChangeRatesTheirRange) {
    // Measurement 0 has values 100, 130 and 160 with a failure at time 2; measurement 1 has rates
    // 5 and 7; measurement 2 has one failure only.
    const std::vector<watch::Sample> samples = {
        At(0, 1, 100), At(1, 1, 5, false, true), At(0, 2, 0, true), At(0, 3, 130),
        At(1, 3, 7, false, true), At(0, 4, 160), At(2, 4, 0, true)};
    watch::RunningSummary summary(3);
    summary.Add(samples);
    const auto statistics = summary.Figures();
    EXPECT_EQ(statistics[0].samples, 3u);
    EXPECT_EQ(statistics[0].errors, 1u);
    // Change is the last good value minus the first, 160 - 100, with the failure between them
    // skipped.
    EXPECT_DOUBLE_EQ(statistics[0].change(), 60);
    EXPECT_FALSE(statistics[0].isRate);
    EXPECT_TRUE(statistics[1].isRate);
    EXPECT_DOUBLE_EQ(statistics[1].min, 5);
    EXPECT_DOUBLE_EQ(statistics[1].mean, 6);
    EXPECT_DOUBLE_EQ(statistics[1].max, 7);
    // A measurement that never read has no samples, yet keeps the text of its failure.
    EXPECT_EQ(statistics[2].samples, 0u);
    EXPECT_EQ(statistics[2].lastError, "ORA-00942: table or view does not exist");

    char *text = nullptr;
    size_t size = 0;
    // open_memstream gathers PrintSummary's output in memory; text and size are final after
    // fclose, and the buffer is the caller's to free.
    std::FILE *out = open_memstream(&text, &size);
    watch::PrintSummary(out, {"size", "commits/s", "broken"}, statistics);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    // Finds a row by its name at the start of a line followed by a space, and gives the empty
    // string when there is none.
    auto lineOf = [&printed](const std::string &name) {
        const size_t at = printed.find("\n" + name + " ");
        return at == std::string::npos ? "" : printed.substr(at + 1, printed.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(printed.find("CHANGE"), std::string::npos) << printed;
    const std::string sizeRow = lineOf("size"), rate = lineOf("commits/s");
    ASSERT_GE(rate.size(), 2u) << printed;
    EXPECT_NE(sizeRow.find(" 60"), std::string::npos) << printed; // 160 - 100
    // A rate's row must end in a dash, the mark of no change.
    EXPECT_EQ(rate.substr(rate.size() - 2), " -") << "a rate has no change: " << printed;
}

class WatchOutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place and creates the directory, which TearDown removes
        // with its content.
        char pattern[] = "/tmp/dbgauge-outputs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(WatchOutputFiles, NewFilesAreCheckedWithoutLeavingOneBehind) {
    std::string reason;
    const fs::path fresh = dir_ / "run.svg";
    // The check on a new path may leave no file behind; on an existing file it must leave the
    // content as it was.
    EXPECT_TRUE(watch::CanWrite(fresh.string(), reason)) << reason;
    EXPECT_FALSE(fs::exists(fresh)) << "the check leaves no empty file";

    const fs::path existing = dir_ / "kept.csv";
    std::ofstream(existing) << "earlier run\n";
    EXPECT_TRUE(watch::CanWrite(existing.string(), reason)) << reason;
    std::ifstream in(existing);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "earlier run") << "the check does not truncate";
}

TEST_F(WatchOutputFiles, UnwritablePathsGiveTheReason) {
    struct Case {
        std::string path, reason;
    };
    // A missing parent directory gives the system's text for it; a path that is a directory gives
    // a reason naming one.
    const std::vector<Case> cases = {
        {(dir_ / "missing/a.svg").string(), "No such file or directory"},
        {dir_.string(), "directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string reason;
        EXPECT_FALSE(watch::CanWrite(c.path, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // Skipped as root, for whom the permission bits do not refuse a write.
    if (geteuid() != 0) { // root writes anywhere
        const fs::path locked = dir_ / "locked";
        fs::create_directory(locked);
        // 0500 leaves the directory readable and searchable but not writable, so no file can be
        // created inside it.
        chmod(locked.c_str(), 0500);
        std::string reason;
        EXPECT_FALSE(watch::CanWrite((locked / "a.csv").string(), reason));
        EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
        chmod(locked.c_str(), 0700);
    }
}

} // namespace
