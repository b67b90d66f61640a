// Shared memory sections and the exchange between TestMachine and its child, without a
// child: names, permissions, exclusive creation, wiping and removal, the regions of the
// request and the reply, the child's side of the exchange, and the time limit's
// environment variable.
#include "conntest/section_protocol.h"
#include "platform/shared_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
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

    bool nameTaken = false;
    EXPECT_FALSE(platform::SharedSection::Create(name, 4096, error, &nameTaken));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_TRUE(nameTaken);
    EXPECT_FALSE(platform::SharedSection::Create("", 4096, error, &nameTaken));
    EXPECT_FALSE(nameTaken);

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

TEST(SectionProtocol, RequestAndReplyKeepToTheirOwnRegions) {
    // Page-aligned, as a mapping is, so that the state word can be used atomically.
    alignas(4096) static char section[conntest::kSectionSize];
    std::memset(section, 0, sizeof section);
    EXPECT_EQ(conntest::LoadState(section), conntest::SectionState::Created);
    const std::string longest(conntest::kRequestSize - 1, 'L');
    EXPECT_FALSE(conntest::WriteRequest(section, (longest + "L").c_str()));
    EXPECT_EQ(conntest::LoadState(section), conntest::SectionState::Created);
    ASSERT_TRUE(conntest::WriteRequest(section, longest.c_str()));
    EXPECT_EQ(conntest::LoadState(section), conntest::SectionState::RequestReady);

    // A reply read while the request is still there holds nothing of it.
    EXPECT_EQ(conntest::ReadFailureText(section), std::optional<std::string>(""));
    conntest::WriteFailureText(section, "short");
    EXPECT_EQ(conntest::ReadFailureText(section), std::optional<std::string>("short"));

    EXPECT_EQ(conntest::TakeRequest(section), longest);
    EXPECT_EQ(conntest::LoadState(section), conntest::SectionState::RequestTaken);
    for (size_t i = 0; i < conntest::kRequestSize; ++i)
        ASSERT_EQ(section[conntest::kRequestOffset + i], '\0') << i;

    // A reply without a terminator in its region is no reply, never read beyond it.
    std::memset(section + conntest::kReplyOffset, 'T', conntest::kReplySize);
    EXPECT_EQ(conntest::ReadFailureText(section), std::nullopt);
    conntest::WriteFailureText(section, std::string(5000, 'f').c_str());
    EXPECT_EQ(conntest::ReadFailureText(section), std::string(conntest::kReplySize - 1, 'f'));
    conntest::WriteFailureText(section, "");
    EXPECT_EQ(conntest::ReadFailureText(section), std::optional<std::string>(""));
    // The reply never reaches into the request region, nor the request into the reply's.
    EXPECT_LE(conntest::kRequestOffset + conntest::kRequestSize, conntest::kReplyOffset);
    EXPECT_EQ(conntest::kReplyOffset + conntest::kReplySize, conntest::kSectionSize);
}

TEST(SectionProtocol, TheChildRemovesTheNameBeforeTheLogonComes) {
    const std::string name = UniqueName("child-side");
    std::string error;
    auto created = platform::SharedSection::Create(name, conntest::kSectionSize, error);
    ASSERT_TRUE(created) << error;
    const std::string file = "/dev/shm" + created->systemName();
    auto child = conntest::OpenAsChild(name.c_str(), error);
    ASSERT_TRUE(child) << error;
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(conntest::LoadState(created->data()), conntest::SectionState::Mapped);
    // No request within the limit: the child gives up.
    EXPECT_FALSE(conntest::AwaitRequest(child->data(), std::chrono::milliseconds(50), error));
    EXPECT_NE(error.find("time limit"), std::string::npos) << error;

    ASSERT_TRUE(conntest::WriteRequest(created->data(), "logon"));
    EXPECT_TRUE(conntest::AwaitRequest(child->data(), std::chrono::milliseconds(50), error));
    EXPECT_EQ(conntest::TakeRequest(child->data()), "logon");
    EXPECT_EQ(conntest::LoadState(created->data()), conntest::SectionState::RequestTaken);
    // The creator's end of a section whose name is already gone is harmless.
    created.reset();
    EXPECT_FALSE(conntest::OpenAsChild(name.c_str(), error));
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
    EXPECT_EQ(conntest::SectionMappingName(12, 4294967295ul, 0xABCull),
              "12_4294967295_0000000000000abc");
}

} // namespace
