// The client library as the monitor uses it: loaded with dlopen, used, and unloaded again,
// many times in one process.
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "oci7.h"
#include "scoped_env.h"
#include "server_env.h"

using namespace pgoci_test;

namespace {

// The staged liboci.so, loaded for the object's lifetime.
class ClientLibrary {
public:
    ClientLibrary() : handle_(dlopen(PGOCI_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~ClientLibrary() {
        if (handle_) dlclose(handle_);
    }
    ClientLibrary(const ClientLibrary &) = delete;
    ClientLibrary &operator=(const ClientLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <typename Fn> Fn entry(const char *name) {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

    // Logs on, runs each statement, logs off; returns the first failing rc (0 if none).
    int run(const Server &s, std::initializer_list<const char *> statements) {
        auto logOn = entry<OciOlogFn>("olog");
        auto logOff = entry<OciOlogofFn>("ologof");
        auto open = entry<OciOopenFn>("oopen");
        auto parse = entry<OciOparseFn>("oparse");
        auto execute = entry<OciOexfetFn>("oexfet");
        auto close = entry<OciOcloseFn>("oclose");
        OciDataArea lda{};
        unsigned char hda[OCI_HOST_AREA_SIZE]{};
        int rc = logOn(&lda, hda, s.monitorUser.c_str(), -1, s.monitorPassword.c_str(), -1,
                       s.connect.c_str(), -1, 0);
        for (const char *statement : statements) {
            if (rc) break;
            OciDataArea cursor{};
            open(&cursor, &lda, nullptr, -1, -1, nullptr, -1);
            parse(&cursor, statement, -1, 1, 1);
            execute(&cursor, 0, 0, 0);
            rc = cursor.rc;
            close(&cursor);
        }
        logOff(&lda);
        return rc;
    }

private:
    void *handle_;
};

bool stillLoaded() {
    void *handle = dlopen(PGOCI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        s = server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
    }
    const Server *s = nullptr;
};

} // namespace

// The trace switch is read once per load, so each case loads the library afresh.
TEST_F(Library, ServerNoticesReachStandardErrorOnlyWhileTracing) {
    const struct {
        const char *trace; // TAV_PT_TRACE, or null for unset
        bool shown;
    } cases[] = {{nullptr, false}, {"1", true}, {"", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace ? std::string("TAV_PT_TRACE=") + c.trace : "TAV_PT_TRACE unset");
        ScopedEnv trace("TAV_PT_TRACE", c.trace);
        std::string output;
        {
            ClientLibrary client;
            ASSERT_TRUE(client.loaded()) << dlerror();
            CapturedStandardError captured;
            EXPECT_EQ(client.run(*s, {"DO $$BEGIN RAISE NOTICE 'pgoci notice probe'; END$$",
                                      "DO $$BEGIN RAISE WARNING 'pgoci warning probe'; END$$"}),
                      0);
            output = captured.text();
        }
        EXPECT_EQ(output.find("pgoci notice probe") != std::string::npos, c.shown) << output;
        EXPECT_EQ(output.find("pgoci warning probe") != std::string::npos, c.shown) << output;
    }
}

// Under LeakSanitizer a leak per cycle fails the run; in every build the library must
// really unload (nothing may pin it).
TEST_F(Library, LoadLogOnLogOffUnloadCycles) {
    for (int cycle = 0; cycle < 100; ++cycle) {
        {
            ClientLibrary client;
            ASSERT_TRUE(client.loaded()) << dlerror();
            ASSERT_EQ(client.run(*s, {"SELECT 1"}), 0) << "cycle " << cycle;
        }
        ASSERT_FALSE(stillLoaded()) << "cycle " << cycle;
    }
}
