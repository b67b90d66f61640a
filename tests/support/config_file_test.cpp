// The configuration file (support/config_file.h): the sampling rate, the counters, their
// descriptions and rates, limits and cuts, and where the file is looked for.
#include "platform/catalogue.h"
#include "platform/config_store.h"
#include "platform/paths.h"
#include "support/config_file.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The catalogue holds only -95003, the fallback description, and each test gets a fresh store.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        MsgHandlerInitFunction();
        catalogue_ = (dir_.path() / "msgs").string();
        dir_.Write("msgs.msg", "-95003\tdefault description\n");
        ASSERT_EQ(AddResourceFile(catalogue_.c_str()), 0);
        store_ = new_config();
    }
    void TearDown() override {
        delete_config(store_);
        RemoveResourceFile(catalogue_.c_str());
        MsgHandlerDestroyFunction();
    }
    // The file is rewritten at the same path on every call, and the readers run with settings
    // first. The later two take no path, so they work from what the first recorded in results_,
    // and results_ is reused across calls.
    void Read(const std::string &text) {
        const std::string path = dir_.Write("dbgauge.cfg", text);
        ReadMonitorSettingsFrom(store_, results_, path);
        ReadCounterDescriptions(store_, results_);
        ReadRateCounters(store_, results_);
    }
    unit::TempDir dir_;
    ConfigResults results_;
    std::string catalogue_;
    ConfigStore *store_ = nullptr;
};

// An interval that is not a positive number of seconds would sample back to back with the
// lock held: it samples every second instead.
TEST_F(ConfigFile, SamplingRateReadsLikeAtoiAndIsAtLeastOneSecond) {
    struct Case {
        const char *text;
        int rate;
    };
    // An empty file or another section gives the default 5. Leading digits count (" 7s" gives 7),
    // and empty, non-numeric, zero or negative values give 1. Overflow gives 2147483647.
    const Case cases[] = {{"", 5},
                          {"[V$ Monitor]\nSamplingRate=12\n", 12},
                          {"[V$ Monitor]\nSamplingRate= 7s\n", 7},
                          {"[V$ Monitor]\nSamplingRate=abc\n", 1},
                          {"[V$ Monitor]\nSamplingRate=\n", 1},
                          {"[V$ Monitor]\nSamplingRate=0\n", 1},
                          {"[V$ Monitor]\nSamplingRate= -3x\n", 1},
                          {"[V$ Monitor]\nSamplingRate=99999999999\n", 2147483647},
                          {"[other]\nSamplingRate=9\n", 5}};
    for (const Case &c : cases) {
        Read(c.text);
        EXPECT_EQ(results_.samplingRate(), c.rate) << c.text;
    }
    EXPECT_EQ(results_.path(), (dir_.path() / "dbgauge.cfg").string());
}

// DBGAUGE_SAMPLING_RATE paces the cycles at a host's own interval, fractions of a second
// included; a value that is not a number of seconds in range leaves the configured rate.
TEST_F(ConfigFile, TheSamplingRateVariableReplacesTheConfiguredInterval) {
    struct Case {
        const char *value;
        long long milliseconds;
    };
    // The variable is read as seconds with fractions and exponents, so "0.5" gives 500 and "1e1"
    // gives 10000. Every refused value ("0.05", zero, negative, trailing text, nan, inf, "86401"
    // and empty) keeps 12 × 1000 = 12000.
    const Case cases[] = {{"3", 3000},     {"0.5", 500},   {"2.25", 2250}, {"1e1", 10000},
                          {"0.1", 100},    {"0.05", 12000}, {"0", 12000},  {"-1", 12000},
                          {"abc", 12000},  {"2s", 12000},  {"nan", 12000}, {"inf", 12000},
                          {"86401", 12000}, {"", 12000}};
    for (const Case &c : cases) {
        setenv(kSamplingRateVariable, c.value, 1);
        Read("[V$ Monitor]\nSamplingRate=12\n");
        EXPECT_EQ(results_.samplingIntervalMs(), c.milliseconds) << c.value;
        EXPECT_EQ(results_.samplingRate(), 12) << c.value;
    }
    // Unsetting the variable leaves the interval at rate times 1000 for the later tests as well.
    unsetenv(kSamplingRateVariable);
    Read("[V$ Monitor]\nSamplingRate=12\n");
    EXPECT_EQ(results_.samplingIntervalMs(), 12000);
}

TEST_F(ConfigFile, CountsAboveTheLimitAreRefused) {
    std::string error;
    for (const char *key : {"Counters", "CustomCounters"}) {
        // INT_MAX is refused, and the error text names both "key=value" and the file path.
        // kMaxCounterSections itself is accepted. The same error string is reused between calls.
        Read(std::string("[V$ Monitor]\n") + key + "=2147483647\n");
        EXPECT_FALSE(CheckCounterCounts(store_, results_, error)) << key;
        EXPECT_NE(error.find(std::string(key) + "=2147483647"), std::string::npos) << error;
        EXPECT_NE(error.find(results_.path()), std::string::npos) << error;
        Read(std::string("[V$ Monitor]\n") + key + "=" + std::to_string(kMaxCounterSections) +
             "\n");
        EXPECT_TRUE(CheckCounterCounts(store_, results_, error)) << key;
    }
}

TEST_F(ConfigFile, MissingFileGivesDefaultsAndNoCounters) {
    ReadMonitorSettingsFrom(store_, results_, (dir_.path() / "absent.cfg").string());
    ReadCounterDescriptions(store_, results_);
    ReadRateCounters(store_, results_);
    EXPECT_EQ(results_.samplingRate(), 5);
    EXPECT_EQ(results_.descriptionCount(), 0u);
    EXPECT_EQ(results_.rateCount(), 0u);
}

TEST_F(ConfigFile, CountersDescriptionsAndRates) {
    // Counters=3 reads sections [0] to [2], so [3] is never read. CustomCounters=2 reads Custom0
    // and Custom1, so Custom2 is left out.
    Read("[V$ Monitor]\nCounters=3\nCustomCounters=2\n"
         "[0]\nName=cf a\nDescription=first a\nIsRate=1\n"
         "[1]\nName=cf b\nIsRate=yes\n"
         "[2]\nName=cf c\nIsRate=-1\n"
         "[3]\nName=cf beyond\nIsRate=1\nDescription=never read\n"
         "[Custom0]\nName=cf a\nDescription=custom a\n"
         "[Custom1]\nName=cf d\nIsRate= 2\n"
         "[Custom2]\nName=cf e\n");
    struct Case {
        const char *name;
        std::optional<std::string> description;
        bool rate;
    };
    // IsRate holds for "1", "-1" and " 2" but not for "yes". A counter read without a description
    // gets the catalogue's -95003 text, and a name never read gives nullopt.
    const Case cases[] = {
        {"cf a", "custom a", true}, // the custom section replaces the description
        {"cf b", "default description", false},
        {"cf c", "default description", true},
        {"cf d", "default description", true},
        {"cf beyond", std::nullopt, false},
        {"cf e", std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(results_.description(c.name), c.description) << c.name;
        EXPECT_EQ(results_.isRate(c.name), c.rate) << c.name;
    }
}

TEST_F(ConfigFile, LongValuesAreCutAndReadConfigStringBounds) {
    const std::string name(600, 'n');
    const std::string description(1500, 'd');
    // Names are cut to 512 characters and descriptions to 1024.
    Read("[V$ Monitor]\nCounters=1\n[0]\nName=" + name + "\nDescription=" + description + "\n");
    EXPECT_EQ(results_.description(name.substr(0, 512)), description.substr(0, 1024));
    char small[4];
    const std::string path = results_.path();
    // ReadConfigString takes key then section and returns the length copied. A 4-byte buffer holds
    // three characters, and a missing key copies the fallback "fb" and returns 2.
    EXPECT_EQ(ReadConfigString(store_, path, "Name", "0", small, sizeof small, "x"), 3u);
    EXPECT_STREQ(small, "nnn");
    EXPECT_EQ(ReadConfigString(store_, path, "Query", "Custom9", small, sizeof small, "fb"), 2u);
    EXPECT_STREQ(small, "fb");
}

// The configuration file path is ../dat/monitors/dbgauge.cfg, taken from the module directory.
TEST(ConfigFilePathRule, BesideTheModuleInDatMonitors) {
    // Linked statically, the module is the test executable in <build>/tests.
    EXPECT_EQ(BuildConfigFilePath(),
              platform::JoinPath(platform::ModuleDirectory(), "../dat/monitors/dbgauge.cfg"));
}

} // namespace
