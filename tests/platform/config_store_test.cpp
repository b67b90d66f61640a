// The ini store (platform/config_store.h): sections, keys, whole values, separators and
// missing files.
#include "platform/config_store.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

namespace {

// One file covers comment lines, CRLF endings, spaces around keys and values, values holding ';'
// and '::', a 3000-character value, a repeated key, the ':' separator and a line with no
// separator.
TEST(ConfigStore, ReadsSectionsKeysAndKeepsWholeValues) {
    unit::TempDir dir;
    const std::string longValue(3000, 'q');
    const std::string path = dir.Write("a.cfg",
                                       "\xEF\xBB\xBF; comment\n"
                                       "# another\n"
                                       "[V$ Monitor]\r\n"
                                       "  SamplingRate = 7  \r\n"
                                       "[Custom0]\n"
                                       "Query=SELECT a; SELECT b :: int\n"
                                       "Long=" + longValue + "\n"
                                       "Twice=first\n"
                                       "Twice=second\n"
                                       "Colon: value\n"
                                       "no separator line\n");
    ConfigStore *store = new_config();
    ASSERT_NE(store, nullptr);
    // A readable file is added with result 0, and lookups then name that source by the same path
    // string.
    EXPECT_EQ(config_add_ini_new_file_source(store, path.c_str()), 0);
    struct Case {
        const char *section, *key, *expected;
    };
    // A null expectation means the lookup must return null. That applies to a key in another
    // section, a section name differing only in case, and an unknown section.
    const Case cases[] = {
        {"V$ Monitor", "SamplingRate", "7"},
        {"Custom0", "Query", "SELECT a; SELECT b :: int"},
        {"Custom0", "Long", longValue.c_str()},
        {"Custom0", "Twice", "second"},
        {"Custom0", "Colon", "value"},
        {"Custom0", "SamplingRate", nullptr},
        {"v$ monitor", "SamplingRate", nullptr}, // names compare byte for byte
        {"Nope", "x", nullptr},
    };
    // With a repeated key the last line wins ("Twice" reads "second"), and the long value comes
    // back whole.
    for (const Case &c : cases) {
        const char *value = config_get_attrib_val(store, path.c_str(), c.section, c.key);
        if (c.expected == nullptr)
            EXPECT_EQ(value, nullptr) << c.section << "/" << c.key;
        else
            EXPECT_STREQ(value, c.expected) << c.section << "/" << c.key;
    }
    // A source path that was never added finds nothing, even with a section and key that exist in
    // the added file.
    EXPECT_EQ(config_get_attrib_val(store, "/other/source", "V$ Monitor", "SamplingRate"), nullptr);
    EXPECT_EQ(delete_config(store), 0);
}

// Whichever of '=' or ':' comes first splits key from value, and later separators stay in the
// value. For example, "Name : a = b" gives key "Name" and value "a = b".
TEST(ConfigStore, FirstSeparatorOfTheLineEndsTheKey) {
    struct Case {
        const char *line, *key, *value; // value null: the line is not a key line
    };
    // An empty value after the separator reads as an empty string, not null. A line that starts
    // with a separator has an empty key and gives no entry.
    const Case cases[] = {
        {"Query: SELECT x FROM t WHERE a = 1", "Query", "SELECT x FROM t WHERE a = 1"},
        {"Query=SELECT now()::text FROM t", "Query", "SELECT now()::text FROM t"},
        {"Query = SELECT 'a:b'", "Query", "SELECT 'a:b'"},
        {"Name : a = b", "Name", "a = b"},
        {"Url=http://host:80/x", "Url", "http://host:80/x"},
        {"Empty:", "Empty", ""},
        {"Empty=", "Empty", ""},
        {"=no key", "", nullptr},
        {":no key", "", nullptr},
    };
    unit::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case rewrites the same file and uses a fresh store, so no earlier case can leak
        // into a later one.
        const std::string path = dir.Write("s.cfg", std::string("[S]\n") + c.line + "\n");
        ConfigStore *store = new_config();
        ASSERT_EQ(config_add_ini_new_file_source(store, path.c_str()), 0);
        const char *value = config_get_attrib_val(store, path.c_str(), "S", c.key);
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, c.value);
        delete_config(store);
    }
}

// An unreadable file fails with -1 and gives no values. A null store is accepted everywhere:
// lookups return null, add returns -1 and delete returns 0.
TEST(ConfigStore, MissingFileAndNullArgumentsReadEmpty) {
    ConfigStore *store = new_config();
    EXPECT_EQ(config_add_ini_new_file_source(store, "/nonexistent/x.cfg"), -1);
    EXPECT_EQ(config_get_attrib_val(store, "/nonexistent/x.cfg", "a", "b"), nullptr);
    EXPECT_EQ(config_get_attrib_val(nullptr, "/x", "a", "b"), nullptr);
    EXPECT_EQ(config_add_ini_new_file_source(nullptr, "/x"), -1);
    delete_config(store);
    EXPECT_EQ(delete_config(nullptr), 0);
}

} // namespace
