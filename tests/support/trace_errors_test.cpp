// The trace switch and its output (support/trace.h) and the error reports of
// support/errors.h.
#include "platform/catalogue.h"
#include "support/errors.h"
#include "support/trace.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Traced(void (*trace)()) {
    unit::StderrCapture capture;
    trace();
    return capture.Text();
}

// Sets or removes TAV_PT_TRACE and makes the trace read it again (it is read once at load).
void SetTraceVariable(const char *value) {
    if (value)
        setenv("TAV_PT_TRACE", value, 1);
    else
        unsetenv("TAV_PT_TRACE");
    ReadTraceSwitch();
}

TEST(Trace, OffUnlessTheVariableIsDefined) {
    SetTraceVariable(nullptr);
    EXPECT_EQ(Traced([] { TracePrint("x=%d", 1); TraceEnter("n", nullptr); TraceText("t"); }), "");
    for (const char *value : {"", "0", "yes"}) {
        SetTraceVariable(value);
        EXPECT_EQ(Traced([] { TracePrint("x=%d", 1); }), "x=1") << value;
    }
    SetTraceVariable(nullptr);
}

// Read once: a change of the environment after the read does not switch the trace.
TEST(Trace, TheSwitchIsReadOnce) {
    SetTraceVariable(nullptr);
    setenv("TAV_PT_TRACE", "1", 1);
    EXPECT_EQ(Traced([] { TracePrint("x"); }), "");
    SetTraceVariable("1");
    unsetenv("TAV_PT_TRACE");
    EXPECT_EQ(Traced([] { TracePrint("x"); }), "x");
    SetTraceVariable(nullptr);
}

TEST(Trace, PiecesAndOrder) {
    SetTraceVariable("");
    EXPECT_EQ(Traced([] { TraceEnter("Load Oracle DLL", nullptr); }), "\n->Enter(Load Oracle DLL)\n");
    EXPECT_EQ(Traced([] { TraceEnter("E", "a=%s\n", "b"); }), "\n->Enter(E)\na=b\n");
    EXPECT_EQ(Traced([] { TraceLeave("L", "rc=%ld\n", 3L); }), "rc=3\n\n<-Leaving(L)\n");
    EXPECT_EQ(Traced([] { TraceLeave("L", nullptr); }), "\n<-Leaving(L)\n");
    EXPECT_EQ(Traced([] { TraceText("100% %s %n"); }), "100% %s %n");
    const std::string longText = Traced([] { TracePrint("%s", std::string(5000, 'z').c_str()); });
    EXPECT_EQ(longText, std::string(1023, 'z'));
    SetTraceVariable(nullptr);
}

// The flags are set for good, so the three modes are checked in one sequence.
TEST(ReportError, ShowsThenStaysSilentThenCollects) {
    ErrorState errors;
    unit::TempDir dir;
    dir.Write("msgs.msg", "-95002\tMonitor error\n");
    const std::string catalogue = (dir.path() / "msgs").string();
    MsgHandlerInitFunction();
    ASSERT_EQ(AddResourceFile(catalogue.c_str()), 0);

    errors.SetLastErrorText("before");
    {
        unit::StderrCapture capture;
        EXPECT_EQ(errors.ReportError("custom query failed"), 0);
        EXPECT_EQ(capture.Text(), "Monitor error: custom query failed\n");
    }
    errors.noMessageBoxes = true;
    {
        unit::StderrCapture capture;
        EXPECT_EQ(errors.ReportError("second"), 0);
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_EQ(errors.LastErrorText(), "before");
    errors.collectErrors = true;
    {
        unit::StderrCapture capture;
        EXPECT_EQ(errors.ReportError("third"), 0);
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_EQ(errors.LastErrorText(), "third");
    errors.ClearLastErrorText();
    EXPECT_EQ(errors.LastErrorText(), "");

    RemoveResourceFile(catalogue.c_str());
    MsgHandlerDestroyFunction();
}

} // namespace
