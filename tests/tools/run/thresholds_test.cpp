// --fail-if thresholds: what is accepted, what is refused, and which sample crosses.
#include "tools/run/thresholds.h"

#include <gtest/gtest.h>

namespace {

// Each case checks the name trimmed of spaces, the operator, the limit parsed as a double with
// exponent and sign allowed, and the text kept exactly as given, spaces included.
TEST(Thresholds, ParsesTheFourComparisons) {
    struct Case {
        std::string text, name;
        watch::Comparison comparison;
        double limit;
    };
    // The third name holds parentheses, a dollar sign, a slash and digits, and still parses whole
    // up to its >= operator.
    const std::vector<Case> cases = {
        {"commits>10", "commits", watch::Comparison::Above, 10},
        {"commits < 0.5", "commits", watch::Comparison::Below, 0.5},
        {"user commits (V$SYSSTAT 1/dbgauge) per second>=1e3",
         "user commits (V$SYSSTAT 1/dbgauge) per second", watch::Comparison::AtLeast, 1000},
        {" db size <= -2 ", "db size", watch::Comparison::AtMost, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto threshold = watch::ParseThreshold(c.text, error);
        ASSERT_TRUE(threshold) << error;
        EXPECT_EQ(threshold->name, c.name);
        EXPECT_EQ(threshold->comparison, c.comparison);
        EXPECT_EQ(threshold->limit, c.limit);
        EXPECT_EQ(threshold->text, c.text);
    }
}

// Refused: a missing name or number, a lone = or the reversed =>, characters trailing the number,
// and inf or nan; every error names --fail-if.
TEST(Thresholds, RefusesWhatIsNotNameOperatorNumber) {
    for (const std::string text : {"commits", "commits=5", ">5", " <= 5", "commits>", "commits>abc",
                                   "commits>5x", "commits>inf", "commits>nan", "commits>=",
                                   "commits=>5"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(watch::ParseThreshold(text, error));
        EXPECT_NE(error.find("--fail-if"), std::string::npos) << error;
    }
}

// A threshold names a measurement in full, or by the name before its " (" part when
// that names one measurement only.
TEST(Thresholds, NamedInFullOrByTheShortName) {
    const std::vector<std::string> names = {
        "user commits (V$SYSSTAT 1/db) per second", "user commits (V$SYSSTAT 1/other)",
        "logons current (V$SYSSTAT 1/db)", "mine", "mine (2)"};
    // user commits is the short name of both 0 and 1, so it names both; mine is the full name of 3
    // and the short name of 4, and only 3 matches; a prefix short of the " (" part, a name cut
    // inside its parentheses, or an empty text matches nothing.
    const std::vector<std::pair<std::string, std::vector<size_t>>> cases = {
        {"user commits (V$SYSSTAT 1/db) per second", {0}},
        {"logons current", {2}},
        {"user commits", {0, 1}},
        {"mine", {3}}, // the full name wins over a short one
        {"logons", {}},
        {"user commits (V$SYSSTAT 1/db)", {}},
        {"", {}},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(watch::MatchThreshold(name, names), expected);
    }
}

TEST(Thresholds, TheFirstGoodCrossingOfEachIsKept) {
    std::string error;
    std::vector<watch::Threshold> thresholds;
    for (const char *text : {"a>5", "a<=1", "b>=3", "b<0"})
        thresholds.push_back(*watch::ParseThreshold(text, error));
    // The second argument gives, for each threshold in order, the index of the measurement it
    // watches: a on 0, b on 1.
    watch::ThresholdWatch watchFor(thresholds, {0, 0, 1, 1});
    auto sample = [](size_t measurement, double time, double value, bool failed = false) {
        watch::Sample s;
        s.measurement = measurement;
        s.time = time;
        s.value = value;
        s.failed = failed;
        return s;
    };
    // None crosses: 5 is neither above 5 nor at most 1, 2.99 is short of 3, and the failed 9 is
    // ignored.
    watchFor.Check({sample(0, 1, 5), sample(1, 1, 2.99), sample(0, 2, 9, true)});
    EXPECT_TRUE(watchFor.Crossings().empty()) << "5 is not above 5; a failed sample never crosses";
    // a>5 crosses at time 3 with 6 and b>=3 at time 3 with 3; the 7 at time 4 is not kept, since
    // a>5 has already crossed; a<=1 crosses at time 5 with 1; b<0 never does.
    watchFor.Check({sample(0, 3, 6), sample(1, 3, 3), sample(0, 4, 7), sample(0, 5, 1)});
    const auto crossings = watchFor.Crossings();
    // Crossings follow the order of the thresholds, not of time: b>=3 crossed before a<=1, yet it
    // comes after it.
    ASSERT_EQ(crossings.size(), 3u);
    EXPECT_EQ(crossings[0].threshold->text, "a>5");
    EXPECT_EQ(crossings[0].time, 3);
    EXPECT_EQ(crossings[0].value, 6);
    EXPECT_EQ(crossings[1].threshold->text, "a<=1");
    EXPECT_EQ(crossings[1].time, 5);
    EXPECT_EQ(crossings[2].threshold->text, "b>=3");
    EXPECT_EQ(crossings[2].value, 3);
}

} // namespace
