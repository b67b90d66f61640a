// InitMonitor and TerminateMonitor through the installed library's C ABI, each scenario
// in a fresh process with its own copy of the installation.
#include "tests/e2e/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>

namespace {

using e2e::Client;
using e2e::LinesStartingWith;
using e2e::Scenario;

const char *kPipeName = "{7077FF80-EDDF-11d3-92D0-0050049D1BF1}";

// Returns the catalogue text after the first line that starts with the id and a tab, or "" when
// the file or the id is absent. Unlike e2e::Message it leaves %1 placeholders in place, so callers
// cut at "%1" themselves.
std::string CatalogueText(int id) {
    std::ifstream in(std::string(E2E_PREFIX) + "/dat/pt_mon_dbgauge_msgs.msg");
    std::string line;
    const std::string key = std::to_string(id) + "\t";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        // The catalogue writes a backslash as "\\".
        std::string text = line.substr(key.size());
        // Each pair loses its first backslash and the scan resumes past the kept one, so two
        // backslashes in a row become one and four become two, not one.
        for (size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at)
            text.erase(at, 1);
        return text;
    }
    return "";
}

// Expected: one init line with rc=0 and empty text, the client bound from lib/liboci.so, and a
// client log holding a single opinit.
TEST(Lifecycle, SuccessfulInitLeavesEmptyTextAndCallsOpinitOnce) {
    Scenario scenario;
    auto run = scenario.Probe({"init.guarded", "client", "terminate"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "init"),
              std::vector<std::string>{"init rc=0 flag=1 guard=ok terminated=yes text=[]"});
    EXPECT_EQ(LinesStartingWith(run.out, "client")[0],
              "client=" + (scenario.prefix() / "lib/liboci.so").string());
    EXPECT_EQ(LinesStartingWith(run.out, "terminate")[0], "terminate rc=0");
    EXPECT_EQ(scenario.ClientLog(), std::vector<std::string>{"full opinit 1"});
    EXPECT_EQ(run.err, "") << "trace off and no pipe listener: nothing is reported";
}

TEST(Lifecycle, OpinitRunsOncePerProcessAcrossReinitialisation) {
    Scenario scenario;
    // The second InitMonitor without TerminateMonitor releases the first state itself.
    auto run = scenario.Probe(
        {"init.guarded", "terminate", "init.guarded", "init.guarded", "terminate"});
    // Three inits but only two terminates, yet the client log must still show exactly one opinit
    // for the process.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto &line : LinesStartingWith(run.out, "init"))
        EXPECT_EQ(line, "init rc=0 flag=1 guard=ok terminated=yes text=[]");
    EXPECT_EQ(LinesStartingWith(run.out, "init").size(), 3u);
    EXPECT_EQ(LinesStartingWith(run.out, "terminate"),
              (std::vector<std::string>{"terminate rc=0", "terminate rc=0"}));
    EXPECT_EQ(scenario.ClientLog(), std::vector<std::string>{"full opinit 1"});
}

TEST(Lifecycle, ClientLibraryChoice) {
    struct Case {
        Client client;
        const char *bound;
        const char *logLine;
    };
    // Ociw32Only offers only libociw32.so, so it is bound. Both offers both libraries, and
    // liboci.so is the one expected to be bound.
    for (const Case &c : {Case{Client::Ociw32Only, "lib/libociw32.so", "w32 opinit 1"},
                          Case{Client::Both, "lib/liboci.so", "full opinit 1"}}) {
        Scenario scenario;
        scenario.UseClient(c.client);
        auto run = scenario.Probe({"init.guarded", "client", "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "init")[0],
                  "init rc=0 flag=1 guard=ok terminated=yes text=[]");
        EXPECT_EQ(LinesStartingWith(run.out, "client")[0],
                  "client=" + (scenario.prefix() / c.bound).string());
        EXPECT_EQ(scenario.ClientLog(), std::vector<std::string>{c.logLine});
    }
}

TEST(Lifecycle, FailuresReportTheirTextAndTerminateStillWorks) {
    struct Case {
        const char *name;
        void (*breakIt)(Scenario &);
        std::string expectedStart; // "" when the text is only checked for its argument
        std::string expectedPart;
        bool clientMapped;
    };
    // The no-client text carries a %1 for the loader's reason. Only the part before it is a fixed
    // prefix, and the reason is checked separately through expectedPart.
    const std::string noClient = CatalogueText(-95022);
    const Case cases[] = {
        {"catalogue missing", [](Scenario &s) { s.RemoveCatalogue(); }, "", "", false},
        {"no client library", [](Scenario &s) { s.UseClient(Client::None); },
         noClient.substr(0, noClient.find("%1")), "libociw32.so: cannot open shared object file",
         false},
        {"entry point missing", [](Scenario &s) { s.UseClient(Client::MissingEntry); },
         noClient.substr(0, noClient.find("%1")), "no entry point \"odescr\"", false},
        {"registry key missing", [](Scenario &s) { s.RemoveRegistryKey(); },
         CatalogueText(-95021), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        c.breakIt(scenario);
        auto run = scenario.Probe({"init.guarded", "client", "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string init = LinesStartingWith(run.out, "init")[0];
        const std::string head = "init rc=-1 flag=1 guard=ok terminated=yes text=[";
        ASSERT_EQ(init.rfind(head, 0), 0u) << init;
        // Strips the fixed head and the closing ']' to leave only the reported text.
        const std::string text = init.substr(head.size(), init.size() - head.size() - 1);
        if (std::string(c.name) == "catalogue missing") {
            const std::string expected =
                "Error can not open resource file " +
                (scenario.prefix() / "dat/pt_mon_dbgauge_msgs").string() + ".e2.";
            EXPECT_EQ(text, expected);
        } else {
            // An empty expectedStart always matches, since rfind("", 0) is 0.
            EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
            EXPECT_NE(text.find(c.expectedPart), std::string::npos) << text;
        }
        EXPECT_EQ(LinesStartingWith(run.out, "client")[0].empty(), false);
        // A bare "client=" means no library was mapped. Only the registry-key case fails after the
        // client library has been loaded.
        const bool mapped = LinesStartingWith(run.out, "client")[0] != "client=";
        EXPECT_EQ(mapped, c.clientMapped) << "client library loaded after the failure";
        EXPECT_EQ(LinesStartingWith(run.out, "terminate")[0], "terminate rc=0");
        EXPECT_TRUE(scenario.ClientLog().empty()) << "opinit must not run after a failure";
    }
}

TEST(Lifecycle, ShortErrorBufferCutsAndTerminates) {
    Scenario scenario;
    scenario.RemoveCatalogue();
    const std::string full = "Error can not open resource file " +
                             (scenario.prefix() / "dat/pt_mon_dbgauge_msgs").string() + ".e2.";
    // The size includes room for the terminator, so the text keeps size-1 characters. Size 1 gives
    // an empty text, 2 gives "E", and 20 gives the first 19 characters of the full message.
    for (unsigned size : {1u, 2u, 20u}) {
        auto run = scenario.Probe({"init.guarded", std::to_string(size), "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "init")[0],
                  "init rc=-1 flag=1 guard=ok terminated=yes text=[" + full.substr(0, size - 1) + "]");
    }
}

TEST(Lifecycle, TraceFollowsTheEnvironmentVariable) {
    // An empty value and "0" both count as set and turn tracing on. Only an unset variable keeps
    // standard error silent.
    for (const char *value : std::initializer_list<const char *>{"", "0", nullptr}) {
        SCOPED_TRACE(value ? std::string("TAV_PT_TRACE=") + value : "TAV_PT_TRACE unset");
        Scenario scenario;
        // Removing the registry key makes init fail with -95021, which gives the trace a known
        // message to compare against.
        scenario.RemoveRegistryKey();
        if (value)
            scenario.SetEnv("TAV_PT_TRACE", value);
        auto run = scenario.Probe({"init.guarded", "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (value) {
            EXPECT_EQ(run.err, "\n->Enter(Load Oracle DLL)\n" + CatalogueText(-95021));
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Lifecycle, ConfigurationProblemsNeverFailInit) {
    // Each case is a missing or malformed configuration: a non-numeric rate with fewer sections
    // than the count, no sections and a negative count, or a 5000-character name. None of them may
    // change rc=0.
    const std::optional<std::string> configs[] = {
        std::nullopt, // no file at all
        "[V$ Monitor]\nSamplingRate=abc\nCounters=3\n[0]\nName=x\n",
        "garbage without sections\n=\n[unterminated\nCounters=-4\n",
        "[V$ Monitor]\nCounters=1\n[0]\nIsRate=yes\nDescription=\nName=" +
            std::string(5000, 'n') + "\n",
    };
    for (const auto &config : configs) {
        Scenario scenario;
        if (config)
            scenario.WriteConfig(*config);
        else
            scenario.RemoveConfig();
        auto run = scenario.Probe({"init.guarded", "terminate"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "init")[0],
                  "init rc=0 flag=1 guard=ok terminated=yes text=[]");
    }
}

// With no prior InitMonitor, terminate reports -1.
TEST(Lifecycle, TerminateWithoutInitReportsTheCatalogueWasNotPrepared) {
    Scenario scenario;
    auto run = scenario.Probe({"terminate"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStartingWith(run.out, "terminate")[0], "terminate rc=-1");
}

TEST(LoadNotice, ListenerReceivesTheDescriptorAndOtherFilesAreLeftAlone) {
    Scenario scenario;
    const auto dir = scenario.prefix().parent_path();
    const std::string fifo = (dir / kPipeName).string();
    // The FIFO goes in the directory that holds the prefix, named by kPipeName.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets this open return without a writer and keeps a reader present so the
    // library's write can reach it.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto run = scenario.Probe({});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    unsigned char bytes[8] = {};
    // Asks for 8 bytes but expects exactly 4, so the notice is one 32-bit value and nothing more.
    ASSERT_EQ(read(reader, bytes, sizeof bytes), 4);
    // Bytes are assembled little-endian. The top byte is widened to uint32_t before the 24-bit
    // shift so a set high bit does not overflow int; bytes 05 00 00 00 give 5.
    const uint32_t descriptor = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
    // The descriptor must lie past stdin, stdout and stderr and below 65536.
    EXPECT_GE(descriptor, 3u);
    EXPECT_LT(descriptor, 65536u);
    close(reader);

    // A FIFO without a reader: the load succeeds silently.
    auto unheard = scenario.Probe({"init.guarded", "terminate"});
    EXPECT_EQ(unheard.exitCode, 0);
    EXPECT_EQ(unheard.err, "");

    // An ordinary file of that name is never written.
    unlink(fifo.c_str());
    { std::ofstream(fifo) << ""; }
    auto plain = scenario.Probe({});
    EXPECT_EQ(plain.exitCode, 0);
    struct stat info {};
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    // A size still 0 after the load shows the plain file was not written.
    EXPECT_EQ(info.st_size, 0);
}

} // namespace
