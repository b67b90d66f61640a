// A host installed apart from the monitor loads the library by a relative path and then
// changes its working directory: the library still reads its own installation (registry
// key, client library, configuration), not the host's.
#include "tests/e2e/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using e2e::LinesStartingWith;

TEST(RelativeLoad, LibraryKeepsItsInstallationWhenTheHostChangesDirectory) {
    struct Case {
        const char *workingDir; // relative to the scenario's directory
        const char *library;    // as the host passes it to dlopen
    };
    const Case cases[] = {
        {".", "./prefix/lib/libdbgauge.so"},
        {"host/bin", "../../prefix/lib/libdbgauge.so"},
        {"prefix", "lib/libdbgauge.so"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library);
        e2e::Scenario scenario;
        // The host's own installation holds the program and the message catalogue only,
        // so that reading the host's directory in place of the library's fails.
        const fs::path host = scenario.dir() / "host";
        fs::create_directories(host / "bin");
        fs::create_directories(host / "dat");
        fs::copy_file(scenario.prefix() / "bin/dbgauge_probe", host / "bin/dbgauge_probe");
        fs::copy_file(scenario.prefix() / "dat/pt_mon_dbgauge_msgs.msg",
                      host / "dat/pt_mon_dbgauge_msgs.msg");
        scenario.WriteConfig("[V$ Monitor]\nCounters=1\n[0]\nName=probe counter\n"
                             "Description=described by the library's installation\n");

        auto run = scenario.RunProgram(
            host / "bin/dbgauge_probe",
            {"cd", (scenario.dir() / c.workingDir).string(), "load", c.library, "cd", "/",
             "init.guarded", "desc", "probe counter", "client", "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "load"), std::vector<std::string>{"load ok"});
        EXPECT_EQ(LinesStartingWith(run.out, "init"),
                  std::vector<std::string>{"init rc=0 flag=1 guard=ok terminated=yes text=[]"});
        EXPECT_EQ(LinesStartingWith(run.out, "desc"),
                  std::vector<std::string>{"desc [described by the library's installation]"});
        EXPECT_EQ(LinesStartingWith(run.out, "client"),
                  std::vector<std::string>{"client=" + (scenario.prefix() / "lib/liboci.so").string()});
        EXPECT_EQ(LinesStartingWith(run.out, "terminate"), std::vector<std::string>{"terminate rc=0"});
        EXPECT_EQ(scenario.ClientLog(), std::vector<std::string>{"full opinit 1"});
    }
}

} // namespace
