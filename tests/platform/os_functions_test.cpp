// The os_* functions, the dynamic-library name mapping and the registry key test of
// platform/.
#include "platform/dynamic_library.h"
#include "platform/os_functions.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/common/unit_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

TEST(OsFunctions, Itoa) {
    struct Case {
        int value, radix;
        const char *expected;
    };
    // Hex digits are lower case, radix 1 gives an empty string, and INT_MIN keeps every digit. The
    // 34-byte buffer fits 32 binary digits, a sign and the terminator.
    const Case cases[] = {{0, 10, "0"},           {42, 10, "42"},          {-7, 10, "-7"},
                          {INT_MAX, 10, "2147483647"}, {INT_MIN, 10, "-2147483648"},
                          {255, 16, "ff"},        {5, 2, "101"},           {5, 1, ""}};
    for (const Case &c : cases) {
        char buffer[34];
        EXPECT_STREQ(os_itoa(c.value, buffer, c.radix), c.expected) << c.value;
    }
}

// os_strcmp is case-sensitive and os_stricmp is not. Strings of different length never compare
// equal, and os_strchr returns a pointer into the same string, or null.
TEST(OsFunctions, CompareAndSearch) {
    EXPECT_EQ(os_strcmp("abc", "abc"), 0);
    EXPECT_NE(os_strcmp("abc", "ABC"), 0);
    EXPECT_EQ(os_stricmp("server", "SERVER"), 0);
    EXPECT_NE(os_stricmp("usr", "user"), 0);
    const char *text = "a=b";
    EXPECT_EQ(os_strchr(text, '='), text + 1);
    EXPECT_EQ(os_strchr(text, '#'), nullptr);
}

// The first element holds whole seconds above a lower bound, and the second holds microseconds
// below one million.
TEST(OsFunctions, ClockCanBeHeldStill) {
    int32_t now[2] = {-1, -1};
    os_gettimeofday(now, nullptr);
    EXPECT_GT(now[0], 1600000000);
    EXPECT_GE(now[1], 0);
    EXPECT_LT(now[1], 1000000);
    // While a time source is set it replaces the clock. Passing nullptr brings the real clock
    // back, and later tests need that reset.
    platform::SetTimeSourceForTesting([](int32_t time[2]) { time[0] = 1000, time[1] = 250; });
    os_gettimeofday(now, nullptr);
    EXPECT_EQ(now[0], 1000);
    EXPECT_EQ(now[1], 250);
    platform::SetTimeSourceForTesting(nullptr);
    os_gettimeofday(now, nullptr);
    EXPECT_GT(now[0], 1600000000);
}

// A buffer big enough gives 0 and the module directory. A 3-byte buffer gives -1 but still holds a
// terminated two-character prefix.
TEST(OsFunctions, ModuleDirectoryFitsOrFails) {
    char dir[4096];
    EXPECT_EQ(os_get_my_module_dir_name("", dir, sizeof dir), 0);
    EXPECT_EQ(dir, platform::ModuleDirectory());
    char tiny[3];
    EXPECT_EQ(os_get_my_module_dir_name("", tiny, sizeof tiny), -1);
    EXPECT_EQ(std::string(tiny).size(), 2u);
}

TEST(DynamicLibrary, NameMappingAndErrors) {
    char name[64];
    // A name ending in ".dll" becomes "lib<stem>.so" with its case kept, and a name already ending
    // in ".so" passes unchanged.
    EXPECT_STREQ(platform::SharedObjectName("oci.dll", name, sizeof name), "liboci.so");
    EXPECT_STREQ(platform::SharedObjectName("OCIW32.DLL", name, sizeof name), "libOCIW32.so");
    EXPECT_STREQ(platform::SharedObjectName("libm.so.6", name, sizeof name), "libm.so.6");

    // A failed load returns null. The error text names the mapped file and must be released with
    // os_dynam_free_error_text.
    EXPECT_EQ(os_load_library("surely-absent-dbgauge.dll"), nullptr);
    char *text = os_dynam_error_text();
    EXPECT_NE(std::string(text).find("libsurely-absent-dbgauge.so"), std::string::npos) << text;
    os_dynam_free_error_text(text);

    // A library that loads finds an existing symbol and returns null for a missing one.
    void *math = os_load_library("libm.so.6");
    ASSERT_NE(math, nullptr);
    EXPECT_NE(os_get_proc_address(math, "cos"), nullptr);
    EXPECT_EQ(os_get_proc_address(math, "no_such_entry"), nullptr);
    os_unload_library(math);
}

TEST(Registry, KeyIsADirectoryUnderTheRoot) {
    unit::TempDir dir;
    // The variable points the registry root at a temporary directory, and a key is a directory
    // whose path comes from the backslash-separated parts.
    setenv("DBGAUGE_REGISTRY", dir.path().c_str(), 1);
    EXPECT_FALSE(platform::RegistryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\ORACLE"));
    std::filesystem::create_directories(dir.path() / "HKEY_LOCAL_MACHINE/SOFTWARE/ORACLE");
    EXPECT_TRUE(platform::RegistryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\ORACLE"));
    // A key with a ".." part is refused even though it would reach an existing directory, and a
    // regular file at the key's path does not count.
    EXPECT_FALSE(platform::RegistryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\..\\SOFTWARE\\ORACLE"));
    dir.Write("HKEY_LOCAL_MACHINE/SOFTWARE/FILE", "");
    EXPECT_FALSE(platform::RegistryKeyExists("HKEY_LOCAL_MACHINE", "SOFTWARE\\FILE"));
    // The variable is unset first so that the default root applies, which is ../etc/registry
    // beside the module, and so that later tests are not affected.
    unsetenv("DBGAUGE_REGISTRY");
    EXPECT_EQ(platform::RegistryRoot(), platform::JoinPath(platform::ModuleDirectory(), "../etc/registry"));
}

} // namespace
