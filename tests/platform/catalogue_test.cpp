// The message catalogue (platform/catalogue.h): formatting with arguments and escapes,
// cutting to the caller's buffer, registration of resources and their order.
#include "platform/catalogue.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts with the handler prepared and one catalogue registered from a temporary
// directory, and ends with both undone.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        MsgHandlerInitFunction();
        // The resource is registered as "msgs" while the file on disk is "msgs.msg", so
        // registration finds the file by adding the ".msg" extension.
        resource_ = (dir_.path() / "msgs").string();
        // Each message line is an identifier, a tab and the text, and the comment and blank lines
        // still register with result 0. The -95007 text tests five placeholders, a doubled percent
        // sign, backslash escapes and an unknown %x.
        dir_.Write("msgs.msg", "# test catalogue\n"
                               "\n"
                               "-95016\tlogon failed: %1\n"
                               "-95007\t%1|%2|%3|%4|%5 100%% \\n\\t\\\\ %x\n"
                               "-95003\tno description\n");
        ASSERT_EQ(AddResourceFile(resource_.c_str()), 0);
    }
    void TearDown() override {
        // The resource is removed before the handler is destroyed, because destroying with a
        // resource still registered returns 1 (see RegistrationResults).
        RemoveResourceFile(resource_.c_str());
        MsgHandlerDestroyFunction();
    }
    unit::TempDir dir_;
    std::string resource_;
};

TEST_F(Catalogue, InsertsArgumentsAndEscapes) {
    char text[256];
    FormatCatalogueMessage(text, sizeof text, msg::kLogonFailed, "ORA-01017: bad");
    EXPECT_STREQ(text, "logon failed: ORA-01017: bad");
    // Missing arguments are empty; %% and the escapes are expanded, %x stays.
    FormatCatalogueMessage(text, sizeof text, msg::kCustomQueryParse, "c", "q", "7");
    EXPECT_STREQ(text, "c|q|7|| 100% \n\t\\ %x");
    // An identifier that no registered catalogue holds still gives a text containing that
    // identifier.
    FormatCatalogueMessage(text, sizeof text, -95099);
    EXPECT_NE(std::string(text).find("-95099"), std::string::npos);
}

TEST_F(Catalogue, CutsToTheBufferAndAlwaysTerminates) {
    const std::string full = "logon failed: 0123456789";
    // The full text is 24 characters. Size 24 keeps 23 of them, size 25 fits all 24 plus the
    // terminator, and size 1 leaves only the terminator.
    for (int size : {1, 2, 10, 24, 25, 26, 100}) {
        char text[128];
        // Filling the buffer with 'X' lets text[size] show any write past the size given.
        std::memset(text, 'X', sizeof text);
        int written = FormatCatalogueMessage(text, size, msg::kLogonFailed, "0123456789");
        const std::string expected = full.substr(0, static_cast<size_t>(size - 1));
        EXPECT_EQ(text, expected) << size;
        // The result counts the characters written, not the terminator.
        EXPECT_EQ(written, static_cast<int>(expected.size()));
        EXPECT_EQ(text[size], 'X') << "nothing written past the buffer";
    }
    char untouched[4] = "abc";
    // A size of zero or below writes nothing at all, not even a terminator, and returns 0.
    EXPECT_EQ(FormatCatalogueMessage(untouched, 0, msg::kLogonFailed, "x"), 0);
    EXPECT_EQ(FormatCatalogueMessage(untouched, -5, msg::kLogonFailed, "x"), 0);
    EXPECT_STREQ(untouched, "abc");
}

// The catalogue registered last wins for a shared identifier. Removing it brings the earlier text
// back.
TEST_F(Catalogue, LaterResourceWinsAndRemovalRestores) {
    const std::string other = (dir_.path() / "other").string();
    dir_.Write("other.msg", "-95016\tsecond: %1\n");
    ASSERT_EQ(AddResourceFile(other.c_str()), 0);
    char text[64];
    FormatCatalogueMessage(text, sizeof text, msg::kLogonFailed, "x");
    EXPECT_STREQ(text, "second: x");
    EXPECT_EQ(RemoveResourceFile(other.c_str()), 0);
    // Removing a resource that is no longer registered returns 1, not 0.
    EXPECT_EQ(RemoveResourceFile(other.c_str()), 1);
    FormatCatalogueMessage(text, sizeof text, msg::kLogonFailed, "x");
    EXPECT_STREQ(text, "logon failed: x");
}

// This test has no fixture, so it begins with the handler not prepared. AddResourceFile returns 3
// before init, 1 for a missing file, 2 for a malformed file and 0 on success. Destroy returns -1
// when not prepared and 1 when a resource remains.
TEST(CatalogueFiles, RegistrationResults) {
    unit::TempDir dir;
    // In bad.msg the second line has no tab. In badid.msg the identifier contains a letter.
    dir.Write("bad.msg", "-95016\tgood\nnot a message line\n");
    dir.Write("badid.msg", "-95x16\ttext\n");
    const std::string bad = (dir.path() / "bad").string();
    const std::string badId = (dir.path() / "badid").string();
    const std::string missing = (dir.path() / "missing").string();
    EXPECT_EQ(AddResourceFile(missing.c_str()), 3) << "not prepared yet";
    EXPECT_EQ(MsgHandlerDestroyFunction(), -1);
    MsgHandlerInitFunction();
    EXPECT_EQ(AddResourceFile(missing.c_str()), 1);
    {
        unit::StderrCapture capture;
        EXPECT_EQ(AddResourceFile(bad.c_str()), 2);
        EXPECT_EQ(AddResourceFile(badId.c_str()), 2);
        // The diagnostic on stderr names the file and the failing line as "bad.msg:2:".
        EXPECT_NE(capture.Text().find("bad.msg:2:"), std::string::npos);
    }
    dir.Write("good.msg", "-95016\tx\n");
    const std::string good = (dir.path() / "good").string();
    ASSERT_EQ(AddResourceFile(good.c_str()), 0);
    EXPECT_EQ(MsgHandlerDestroyFunction(), 1) << "a resource was still registered";
    // After a fresh init with nothing added, destroy reports 0.
    MsgHandlerInitFunction();
    EXPECT_EQ(MsgHandlerDestroyFunction(), 0);
}

TEST(CopyBounded, Table) {
    struct Case {
        const char *text;
        long long size;
        const char *expected;
    };
    // CopyBounded copies at most size-1 characters and always terminates. A null source gives an
    // empty string, so "hello" with size 5 gives "hell".
    const Case cases[] = {{"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
                          {"hello", 1, ""},       {nullptr, 4, ""},      {"", 3, ""}};
    for (const Case &c : cases) {
        char dst[16];
        std::memset(dst, 'X', sizeof dst);
        CopyBounded(dst, c.text, c.size);
        EXPECT_STREQ(dst, c.expected);
        // The byte at dst[size] stays 'X', so nothing is written past the size.
        EXPECT_EQ(dst[c.size], 'X');
    }
    char dst[2] = "z";
    // A size of zero or below returns 0 and leaves the destination as it was.
    EXPECT_EQ(CopyBounded(dst, "abc", 0), 0);
    EXPECT_EQ(CopyBounded(dst, "abc", -1), 0);
    EXPECT_STREQ(dst, "z");
}

// FlagsFor puts each listed identifier into one of the two flag sets.
TEST(MessageIds, FlagsFollowTheIdentifier) {
    EXPECT_EQ(msg::FlagsFor(-95001), msg::kFlagsA);
    for (int id : {-95002, -95003, -95006, -95023, -95026})
        EXPECT_EQ(msg::FlagsFor(id), msg::kFlagsB) << id;
    for (int id : {-95007, -95016, -95022})
        EXPECT_EQ(msg::FlagsFor(id), msg::kFlagsA) << id;
}

} // namespace
