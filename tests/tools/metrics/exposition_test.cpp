// The exposition's text: counters and gauges, units, a failed sample shown by dbgauge_up
// and the error count and never as a number, escaping, family grouping, and the older text
// format for readers that ask for it.
#include "tools/metrics/exposition.h"

#include <gtest/gtest.h>

namespace {

// Builds a successful sample for measurement index `measurement`; when folded, the index decides
// which series and state it belongs to.
watch::Sample Good(size_t measurement, double value) {
    watch::Sample sample;
    sample.measurement = measurement;
    sample.value = value;
    return sample;
}

// Builds a failed sample with an error text; the tests below search the exposition for the error's
// prefix and for 12345 to show that neither is printed.
watch::Sample Failed(size_t measurement, const std::string &error) {
    watch::Sample sample;
    sample.measurement = measurement;
    sample.failed = true;
    sample.error = error;
    sample.value = 12345; // what a failed record may carry: never shown
    return sample;
}

// The first value string starts with 2 and is exported as a counter; the second starts with 1 and
// is exported as a gauge. The last two arguments become each series' server and database labels,
// as kCommits and kRedo show. The "(ms)" in the second name gives it a seconds family with scale
// 0.001.
std::vector<metrics::Series> TwoSeries() {
    return metrics::SeriesOfItems({{"user commits (V$SYSSTAT 1/db) per second", "2SELECT 1", "",
                                    "Transactions committed, per second."},
                                   {"redo write time (ms) (V$SYSSTAT 1/db)", "1SELECT 1", "",
                                    "Milliseconds spent writing."}},
                                  "db1:5432/db", "db");
}

// These are the labels expected for the first item: object, counter and instance are read off its
// name, and the trailing "per second" is dropped from the counter.
const std::string kCommits = "{server=\"db1:5432/db\",database=\"db\",object=\"V$SYSSTAT\","
                             "counter=\"user commits\",instance=\"1/db\"}";
const std::string kRedo = "{server=\"db1:5432/db\",database=\"db\",object=\"V$SYSSTAT\","
                          "counter=\"redo write time (ms)\",instance=\"1/db\"}";

TEST(Exposition, CountersAndGaugesWithTheirLastGoodSamples) {
    std::vector<metrics::SeriesState> states(2);
    metrics::Fold(states[0], Good(0, 10));
    // A later fold replaces the earlier value, so 1234567 is printed, not 10 and not a sum of the
    // two.
    metrics::Fold(states[0], Good(0, 1234567));
    // 2500 ms times the 0.001 scale prints as 2.5 in the seconds family.
    metrics::Fold(states[1], Good(1, 2500));
    // Families come in series order, followed by dbgauge_up and dbgauge_sample_errors with one
    // line per series, and the text ends with # EOF. Counter samples carry the _total suffix,
    // while their TYPE, UNIT and HELP lines name the bare family.
    EXPECT_EQ(metrics::Exposition(TwoSeries(), states),
              "# TYPE dbgauge_user_commits counter\n"
              "# HELP dbgauge_user_commits \"user commits\" of V$SYSSTAT, its running total as "
              "dbgauge samples it; as a rate: Transactions committed, per second.\n"
              "dbgauge_user_commits_total" + kCommits + " 1234567\n"
              "# TYPE dbgauge_redo_write_time_seconds gauge\n"
              "# UNIT dbgauge_redo_write_time_seconds seconds\n"
              "# HELP dbgauge_redo_write_time_seconds \"redo write time (ms)\" of V$SYSSTAT as "
              "dbgauge samples it: Milliseconds spent writing. Exported in seconds.\n"
              "dbgauge_redo_write_time_seconds" + kRedo + " 2.5\n"
              "# TYPE dbgauge_up gauge\n"
              "# HELP dbgauge_up 1 when the measurement's last sample succeeded, 0 when it "
              "failed or none has arrived yet\n"
              "dbgauge_up" + kCommits + " 1\n"
              "dbgauge_up" + kRedo + " 1\n"
              "# TYPE dbgauge_sample_errors counter\n"
              "# HELP dbgauge_sample_errors Samples of the measurement that failed since "
              "dbgauge started\n"
              "dbgauge_sample_errors_total" + kCommits + " 0\n"
              "dbgauge_sample_errors_total" + kRedo + " 0\n"
              "# EOF\n");
}

TEST(Exposition, AFailedOrMissingSampleHasNoNumber) {
    // states[1] is never folded, so the redo series has had no sample at all; states[0] ends on
    // two failures after one good sample.
    std::vector<metrics::SeriesState> states(2);
    metrics::Fold(states[0], Good(0, 7));
    metrics::Fold(states[0], Failed(0, "ORA-01013: cancelled"));
    metrics::Fold(states[0], Failed(0, "ORA-01013: cancelled"));
    const std::string text = metrics::Exposition(TwoSeries(), states);
    // A failed last sample hides even the earlier good value 7: no sample line is written at all,
    // rather than a stale one.
    EXPECT_EQ(text.find("dbgauge_user_commits_total{"), std::string::npos) << text;
    EXPECT_EQ(text.find("dbgauge_redo_write_time_seconds{"), std::string::npos) << text;
    EXPECT_EQ(text.find("12345"), std::string::npos) << text;
    EXPECT_EQ(text.find("ORA-"), std::string::npos) << text;
    EXPECT_NE(text.find("dbgauge_up" + kCommits + " 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dbgauge_up" + kRedo + " 0\n"), std::string::npos) << text;
    // Each failed fold adds one to the error count, so two failures give 2.
    EXPECT_NE(text.find("dbgauge_sample_errors_total" + kCommits + " 2\n"), std::string::npos);
    // A good sample after failures is a number again; the errors stay counted.
    metrics::Fold(states[0], Good(0, 9));
    const std::string again = metrics::Exposition(TwoSeries(), states);
    EXPECT_NE(again.find("dbgauge_user_commits_total" + kCommits + " 9\n"), std::string::npos);
    EXPECT_NE(again.find("dbgauge_up" + kCommits + " 1\n"), std::string::npos);
    EXPECT_NE(again.find("dbgauge_sample_errors_total" + kCommits + " 2\n"), std::string::npos);
}

TEST(Exposition, SeriesOfOneFamilyStayTogether) {
    const auto series = metrics::SeriesOfItems({{"hits (V$SYSSTAT 1/a)", "2S", "", ""},
                                                {"misses (V$SYSSTAT 1/a)", "2S", "", ""},
                                                {"hits (V$SYSSTAT 1/b)", "2S", "", ""}},
                                               "", "");
    std::vector<metrics::SeriesState> states(3);
    for (size_t i = 0; i < 3; ++i)
        metrics::Fold(states[i], Good(i, static_cast<double>(i)));
    const std::string text = metrics::Exposition(series, states);
    // Both hits items belong to one family even though their instance labels differ. The misses
    // item was listed between them, yet both hits lines must come before the misses header.
    const size_t a = text.find("dbgauge_hits_total{");
    const size_t b = text.find("dbgauge_hits_total{", a + 1);
    const size_t misses = text.find("# TYPE dbgauge_misses counter");
    ASSERT_NE(b, std::string::npos) << text;
    EXPECT_LT(b, misses) << text;
    // Searching from the first hits sample finds no second header, so the family's TYPE line is
    // written only once.
    EXPECT_EQ(text.find("# TYPE dbgauge_hits counter", a), std::string::npos) << "one header";
}

TEST(Exposition, LabelValuesAndHelpAreEscaped) {
    // Label values escape the quote, the backslash and the newline.
    EXPECT_EQ(metrics::LabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    // A byte that is not valid UTF-8 is replaced by the three-byte UTF-8 replacement character.
    EXPECT_EQ(metrics::LabelValue("caf\xe9"), "caf\xef\xbf\xbd");
    const auto series = metrics::SeriesOfItems({{"say \"hi\"\nback\\slash", "1S", "", ""}}, "", "");
    std::vector<metrics::SeriesState> states(1);
    metrics::Fold(states[0], Good(0, 1));
    const std::string text = metrics::Exposition(series, states);
    EXPECT_NE(text.find("counter=\"say \\\"hi\\\"\\nback\\\\slash\""), std::string::npos) << text;
    // In HELP only the backslash and the newline are escaped, while quotes stay as they are. The
    // family name turns each run of other characters into a single underscore.
    EXPECT_NE(text.find("# HELP dbgauge_say_hi_back_slash \"say \"hi\"\\nback\\\\slash\""),
              std::string::npos)
        << text;
}

TEST(Exposition, NumbersReadBackExactly) {
    const auto series = metrics::SeriesOfItems({{"v", "1S", "", ""}}, "", "");
    // Values print in the shortest form that reads back to the same double: 0.1 stays 0.1, and
    // 1e21 takes exponent form.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"}, {-2, "-2"}, {1e21, "1e+21"}};
    for (const auto &[value, text] : cases) {
        std::vector<metrics::SeriesState> states(1);
        metrics::Fold(states[0], Good(0, value));
        // Anchoring on "} " matches the number right after the label set, so only the sample's
        // value is checked.
        EXPECT_NE(metrics::Exposition(series, states).find("} " + text + "\n"), std::string::npos)
            << text;
    }
}

TEST(Exposition, TheOlderTextFormatNamesCountersWithTheirTotal) {
    std::vector<metrics::SeriesState> states(2);
    metrics::Fold(states[0], Good(0, 3));
    const std::string text =
        metrics::Exposition(TwoSeries(), states, metrics::ExpositionFormat::PrometheusText);
    // In the older format the TYPE and HELP lines name a counter family with _total, the same name
    // its samples carry.
    EXPECT_NE(text.find("# TYPE dbgauge_user_commits_total counter\n"
                        "# HELP dbgauge_user_commits_total "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# TYPE dbgauge_sample_errors_total counter\n"), std::string::npos);
    // The older format writes neither a UNIT line nor the closing # EOF.
    EXPECT_EQ(text.find("# UNIT"), std::string::npos) << text;
    EXPECT_EQ(text.find("# EOF"), std::string::npos) << text;
    EXPECT_STREQ(metrics::ContentType(metrics::ExpositionFormat::OpenMetrics),
                 "application/openmetrics-text; version=1.0.0; charset=utf-8");
    EXPECT_STREQ(metrics::ContentType(metrics::ExpositionFormat::PrometheusText),
                 "text/plain; version=0.0.4; charset=utf-8");
}

} // namespace
