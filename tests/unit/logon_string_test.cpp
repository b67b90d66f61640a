/*
 * Tests the logon string writer and its readers. Strings built by BuildLogonString must read back
 * field for field through ReadLogonFields. A string the writer cut at its limit must be refused,
 * and so must malformed or null texts. The single-field reader must cut a value to its buffer
 * while still moving its cursor past the whole value.
 */
#include "oracle/logon_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Written(const std::string &server, const std::string &user, const std::string &password) {
    // One byte over kLogonStringMax holds the terminator of a string that the writer filled to its
    // full length.
    char out[kLogonStringMax + 1];
    // The writer takes the user before the server; Written takes the server first so that each
    // case lists its fields in the order the string holds them.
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
    // Empty values still carry their length 0, followed by two spaces: the one after the length
    // and the one after the empty value.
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

TEST(LogonString, MalformedTextsAreRefused) {
    // In turn: empty text, no passwd field, a non-numeric length, a length of 900 running past the
    // text's end, and no space after the length.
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
    // The five-byte buffer keeps four characters and the terminator.
    ASSERT_EQ(ReadLogonField(&cursor, small, sizeof small), 0);
    EXPECT_STREQ(small, "serv");
    ASSERT_EQ(ReadLogonField(&cursor, small, sizeof small), 0);
    EXPECT_STREQ(small, "u") << "the cursor moved past the whole value";
}

} // namespace
