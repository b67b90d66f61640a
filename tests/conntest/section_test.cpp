// Shared memory sections and the exchange between TestMachine and its child, without a
// child: names, permissions, exclusive creation, wiping and removal, the request and the
// failure text, and the time limit's environment variable.
#include "conntest/section_protocol.h"
#include "platform/shared_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string UniqueName(const std::string &what) {
    return "unit-" + what + "_" + std::to_string(getpid());
}

TEST(SharedMemoryName, EveryNameBecomesOneValidFileName) {
    struct Case {
        std::string mappingName, expected;
    };
    const std::vector<Case> cases = {
        {"123_456", "/dbgauge.123_456"},
        {"a/b@c", "/dbgauge.a%2Fb%40c"},
        {"50%", "/dbgauge.50%25"},
        {"..", "/dbgauge..."},
        {std::string("x\0y", 3), "/dbgauge.x%00y"},
        {"\xFF ", "/dbgauge.%FF%20"},
        {"", ""},
        // Longer than a file name may be: refused, never cut into another name.
        {std::string(247, 'n'), "/dbgauge." + std::string(247, 'n')},
        {std::string(248, 'n'), ""},
        {std::string(100, '/'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mappingName);
        EXPECT_EQ(platform::SharedMemoryName(c.mappingName), c.expected);
    }
}

TEST(SharedSection, CreatedOwnerOnlyExclusiveThenWipedAndRemoved) {
    const std::string name = UniqueName("section");
    std::string error;
    // A restrictive or a permissive umask gives the same mode.
    const mode_t saved = umask(0);
    auto created = platform::SharedSection::Create(name, 4096, error);
    umask(saved);
    ASSERT_TRUE(created) << error;
    const std::string file = "/dev/shm" + created->systemName();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 4096);
    for (size_t i = 0; i < created->size(); ++i)
        ASSERT_EQ(created->data()[i], '\0');

    EXPECT_FALSE(platform::SharedSection::Create(name, 4096, error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;

    std::memcpy(created->data(), "secret", 7);
    {
        auto opened = platform::SharedSection::Open(name, 4096, error);
        ASSERT_TRUE(opened) << error;
        EXPECT_STREQ(opened->data(), "secret");
        std::memcpy(opened->data(), "answer", 7);
    }
    // The opener's end leaves the section; the creator's wipes and removes it.
    EXPECT_STREQ(created->data(), "answer");
    EXPECT_EQ(access(file.c_str(), F_OK), 0);
    auto stillOpen = platform::SharedSection::Open(name, 4096, error);
    ASSERT_TRUE(stillOpen);
    created.reset();
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(stillOpen->data()[0], '\0');
    EXPECT_FALSE(platform::SharedSection::Open(name, 4096, error));
}

TEST(SharedSection, RefusesWhatItCannotMap) {
    std::string error;
    EXPECT_FALSE(platform::SharedSection::Open(UniqueName("missing"), 4096, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(platform::SharedSection::Create("", 4096, error));
    EXPECT_FALSE(platform::SharedSection::Create(std::string(300, 'x'), 4096, error));
    EXPECT_FALSE(platform::SharedSection::Create(UniqueName("empty"), 0, error));
    auto small = platform::SharedSection::Create(UniqueName("small"), 16, error);
    ASSERT_TRUE(small) << error;
    EXPECT_FALSE(platform::SharedSection::Open(UniqueName("small"), 4096, error));
    EXPECT_NE(error.find("smaller than 4096"), std::string::npos) << error;
}

TEST(SectionProtocol, RequestIsTakenOutAndTheSectionWiped) {
    std::vector<char> section(conntest::kSectionSize, 'x');
    const std::string longest(conntest::kSectionSize - 1, 'L');
    EXPECT_FALSE(conntest::WriteRequest(section.data(), (longest + "L").c_str()));
    EXPECT_EQ(section[0], 'x');
    ASSERT_TRUE(conntest::WriteRequest(section.data(), longest.c_str()));
    EXPECT_EQ(conntest::TakeRequest(section.data()), longest);
    for (char c : section)
        ASSERT_EQ(c, '\0');

    // A section without a terminator is read to its last byte but one, never beyond.
    std::fill(section.begin(), section.end(), 'T');
    EXPECT_EQ(conntest::ReadFailureText(section.data()), std::string(4095, 'T'));
    conntest::WriteFailureText(section.data(), std::string(5000, 'f').c_str());
    EXPECT_EQ(conntest::ReadFailureText(section.data()), std::string(4095, 'f'));
    conntest::WriteFailureText(section.data(), "");
    EXPECT_EQ(conntest::ReadFailureText(section.data()), "");
}

TEST(SectionProtocol, TimeLimitFromTheEnvironment) {
    struct Case {
        const char *value;
        long seconds;
    };
    const std::vector<Case> cases = {{nullptr, 120}, {"1", 1},     {"120", 120}, {"7", 7},
                                     {"0", 120},     {"121", 120}, {"-5", 120},  {"5x", 120},
                                     {"", 120},      {"2.5", 120}, {"99999999999999999999", 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr)
            setenv(conntest::kLimitVariable, c.value, 1);
        else
            unsetenv(conntest::kLimitVariable);
        EXPECT_EQ(conntest::TestTimeLimit(), std::chrono::seconds(c.seconds));
        EXPECT_EQ(conntest::ChildTimeLimit(), std::chrono::milliseconds(c.seconds * 5000 / 6));
    }
    unsetenv(conntest::kLimitVariable);
    EXPECT_EQ(conntest::SectionMappingName(4294967295ul, 12), "4294967295_12");
}

} // namespace
