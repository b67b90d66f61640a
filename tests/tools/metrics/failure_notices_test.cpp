// serve's notices of failing measurements: one line when a measurement begins to fail and
// one when it reads again, nothing while it goes on either way.
#include "tools/metrics/failure_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets only the fields Note reads: which measurement, whether it failed, and its error text.
watch::Sample SampleOf(size_t measurement, bool failed, const std::string &error = "") {
    watch::Sample sample;
    sample.measurement = measurement;
    sample.failed = failed;
    sample.error = error;
    return sample;
}

TEST(FailureNotices, OneLineWhenAMeasurementBeginsToFailAndOneWhenItReadsAgain) {
    // Names are matched to samples by index. The function passed second is applied to the error
    // text before it goes into the notice, which the "shown: " prefix in the expected lines
    // proves.
    metrics::FailureNotices notices({"redo size (V$SYSSTAT 1/db)", "user commits (V$SYSSTAT 1/db)"},
                                    [](const std::string &text) { return "shown: " + text; });
    const std::string failing = "redo size (V$SYSSTAT 1/db) cannot be read: shown: ORA-00904: x";
    EXPECT_EQ(notices.Note(SampleOf(0, true, "ORA-00904: x")), failing);
    EXPECT_EQ(notices.Note(SampleOf(1, false)), "") << "a first good sample says nothing";
    // Repeated failures of 0 and repeated successes of 1 leave each measurement in its state, so
    // none of them produce text.
    for (int cycle = 0; cycle < 5; ++cycle) {
        EXPECT_EQ(notices.Note(SampleOf(0, true, "ORA-00904: x")), "") << cycle;
        EXPECT_EQ(notices.Note(SampleOf(1, false)), "") << cycle;
    }
    EXPECT_EQ(notices.Note(SampleOf(0, false)), "redo size (V$SYSSTAT 1/db) reads again");
    EXPECT_EQ(notices.Note(SampleOf(0, false)), "");
    EXPECT_EQ(notices.Note(SampleOf(0, true, "ORA-00904: x")), failing);
    EXPECT_EQ(notices.Note(SampleOf(1, true, "ORA-01013: y")),
              "user commits (V$SYSSTAT 1/db) cannot be read: shown: ORA-01013: y");
    // An index past the end of the names yields an empty result rather than a notice.
    EXPECT_EQ(notices.Note(SampleOf(2, true, "no such measurement")), "");
}

} // namespace
