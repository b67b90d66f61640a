// The logon string (oracle/logon_string.h): fields round-trip whole, the writer's cuts and
// limits, malformed texts refused.
#include "oracle/logon_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Written(const std::string &server, const std::string &user, const std::string &password) {
    char out[kLogonStringMax + 1];
    BuildLogonString(out, user.c_str(), server.c_str(), password.c_str());
    return out;
}

TEST(LogonString, FieldsRoundTripWhole) {
    struct Case {
        std::string server, user, password;
    };
    const Case cases[] = {
        {"db1", "perf", ""},
        {"", "", ""},
        {"h:5432/db", "a b", "pass word = with=signs "},
        // Longer than any fixed field buffer: read whole, never cut into another logon.
        {"host=127.0.0.1 port=5432 dbname=dbgauge application_name=" + std::string(80, 'a'),
         std::string(120, 'u'), std::string(150, 'p')},
    };
    for (const Case &c : cases) {
        LogonFields fields;
        ASSERT_TRUE(ReadLogonFields(Written(c.server, c.user, c.password).c_str(), fields))
            << c.server;
        EXPECT_EQ(fields.server, c.server);
        EXPECT_EQ(fields.user, c.user);
        EXPECT_EQ(fields.password, c.password);
    }
    EXPECT_EQ(Written("db1", "perf", ""),
              "srvname=3 db1 usrname=4 perf passwd=0  LogonExtra1=0  LogonExtra2=0  "
              "LogonExtra3=0  ");
}

TEST(LogonString, WriterCutsAt1024AndAReaderRefusesTheCutField) {
    const std::string written = Written("s", "u", std::string(2000, 'p'));
    EXPECT_EQ(written.size(), kLogonStringMax);
    LogonFields fields;
    EXPECT_FALSE(ReadLogonFields(written.c_str(), fields))
        << "a password cut by the writer must not pass for a shorter one";
}

TEST(LogonString, ALogonThatCannotBeWrittenWholeIsNamedWithTheLimit) {
    // The length the writer would need, uncut, for every size of the three texts up to
    // past the limit: exactly the written length where it fits.
    for (size_t n : {0, 1, 9, 10, 99, 100, 500, 900}) {
        const std::string server(n, 's'), user(n / 3, 'u'), password(n / 2, 'p');
        const size_t length = LogonStringLength(user, server, password);
        if (length <= kLogonStringMax) {
            EXPECT_EQ(Written(server, user, password).size(), length) << n;
            EXPECT_EQ(LogonTooLongText(user, server, password), "") << n;
        } else {
            const std::string text = LogonTooLongText(user, server, password);
            EXPECT_NE(text.find("is " + std::to_string(length) + " bytes"), std::string::npos);
            EXPECT_NE(text.find("at most 1024"), std::string::npos) << text;
        }
    }
    // The limit exactly: the last logon that fits, and one byte more.
    const size_t fixed = LogonStringLength("", "", "") + 6; // three lengths of three digits
    const std::string server(kLogonStringMax - fixed, 's');
    EXPECT_EQ(LogonStringLength("", server, ""), kLogonStringMax - 4);
    const std::string fits(kLogonStringMax - fixed + 2 + 2, 's');
    EXPECT_EQ(LogonStringLength("", fits, ""), kLogonStringMax);
    EXPECT_EQ(LogonTooLongText("", fits, ""), "");
    EXPECT_NE(LogonTooLongText("", fits + "s", ""), "");
    EXPECT_NE(LogonTooLongText("", "db", std::string(1000, 'p')), "");
}

TEST(LogonString, MalformedTextsAreRefused) {
    for (const char *text : {"", "srvname=3 abc usrname=4 perf", "srvname=x abc usrname=4 perf passwd=0  ",
                             "srvname=3 abc usrname=4 perf passwd=900 pw", "srvname=3abc"}) {
        LogonFields fields;
        EXPECT_FALSE(ReadLogonFields(text, fields)) << text;
    }
    LogonFields fields;
    EXPECT_FALSE(ReadLogonFields(nullptr, fields));
}

TEST(LogonString, SingleFieldReaderCutsToItsBuffer) {
    const std::string text = Written("server-name", "u", "p");
    const char *cursor = text.c_str();
    char small[5];
    ASSERT_EQ(ReadLogonField(&cursor, small, sizeof small), 0);
    EXPECT_STREQ(small, "serv");
    ASSERT_EQ(ReadLogonField(&cursor, small, sizeof small), 0);
    EXPECT_STREQ(small, "u") << "the cursor moved past the whole value";
}

} // namespace
