// The alternate API through the installed library's C ABI against the throwaway server:
// collected errors, the send-description flag, logon parameters, the browse document and
// pulls of named items. Each test runs the tss probe in a fresh process with its own copy
// of the installation and a role whose schema shadows the views with tables.
#include "tests/e2e/installed_catalogue.h"
#include "tests/e2e/test_role.h"
#include "tests/e2e/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using e2e::LinesStartingWith;
using e2e::Message;
using e2e::Role;

// The one instance of the custom counter object.
std::string CustomInstance() { return Message(-95006); }

class TssE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (pgoci_test::server() == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        scenario_.UseClient(e2e::Client::Installed);
        // The probe's "sql" step reads the server's description too.
        scenario_.SetEnv("DBGAUGE_TEST_PG", std::getenv("DBGAUGE_TEST_PG"));
    }
    const std::string &Server() const { return pgoci_test::server()->connect; }
    std::vector<std::string> Params(const Role &role, const std::string &password) const {
        return {"params", "3", "server", Server(), "usr", role.name, "pwd", password};
    }
    e2e::RunResult Probe(std::vector<std::string> steps) const {
        auto run = scenario_.Run("dbgauge_probe", steps);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        return run;
    }

    e2e::Scenario scenario_;
};

std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> groups) {
    std::vector<std::string> steps;
    for (const auto &group : groups)
        steps.insert(steps.end(), group.begin(), group.end());
    return steps;
}

// The documents the probe printed, in order.
std::vector<std::string> Documents(const std::string &out) {
    std::vector<std::string> documents;
    const std::string begin = "document-begin\n", end = "document-end\n";
    for (size_t at = out.find(begin); at != std::string::npos; at = out.find(begin, at)) {
        at += begin.size();
        const size_t stop = out.find(end, at);
        documents.push_back(out.substr(at, stop - at));
    }
    return documents;
}

// The text of a "... text=[T]" line.
std::string TextOf(const std::string &line) {
    const size_t open = line.find("text=[") + 6;
    return line.substr(open, line.rfind(']') - open);
}

TEST_F(TssE2E, InitCollectsErrorsThatWouldBeShown) {
    Role role("tss_collect");
    scenario_.WriteConfig("[V$ Monitor]\nCustomCounters=1\n[Custom0]\nName=two columns\n"
                          "Query=SELECT 1, 2\n");
    const std::string refusal = Message(-95009, {"two columns", "SELECT 1, 2"});
    // The same refused pick after the monitor's own InitMonitor is shown (a line
    // "caption: text" on standard error); after tss_init_monitor it is collected.
    for (const std::string init : {"init", "tss-init"}) {
        SCOPED_TRACE(init);
        auto run = Probe(Steps({{init}, Params(role, role.password),
                                {"tss.pull", "0", "add", "CUSTOM", "two columns", CustomInstance(),
                                 "monitor-browse", "tss-terminate"}}));
        EXPECT_EQ(LinesStartingWith(run.out, "add ")[0], "add rc=-1");
        const bool collected = init == "tss-init";
        EXPECT_EQ(run.err.find(Message(-95002) + ": " + refusal) != std::string::npos, !collected)
            << run.err;
        EXPECT_EQ(LinesStartingWith(run.out, "monitor-browse")[0],
                  collected ? "monitor-browse rc=-1 message=[" + refusal + "]"
                            : "monitor-browse rc=0 message=[]");
    }
}

TEST_F(TssE2E, SendDescriptionDecidesWhetherCountersCarryDescriptions) {
    Role role("tss_describe");
    struct Case {
        std::string general;
        bool descriptions;
    };
    const std::vector<Case> cases = {{"", true},
                                     {"[General]\nSendDescription=0\n", false},
                                     {"[General]\nSendDescription=2\n", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.general);
        scenario_.WriteConfig(c.general);
        auto run = Probe(Steps({{"tss-init"}, Params(role, role.password),
                                {"tss.browse", "tss-terminate"}}));
        const auto documents = Documents(run.out);
        ASSERT_EQ(documents.size(), 1u) << run.out;
        EXPECT_NE(documents[0].find("<counter  name=\""), std::string::npos);
        EXPECT_EQ(documents[0].find("\" desc=\"") != std::string::npos, c.descriptions);
    }
    // A failed tss_init_monitor sets the flag to 1 whatever the file says: after the
    // monitor's own InitMonitor (which leaves the flag alone) the document has
    // descriptions.
    scenario_.WriteConfig("[General]\nSendDescription=0\n");
    auto run = Probe(Steps({{"rename", "dat/pt_mon_dbgauge_msgs.msg", "dat/moved.msg", "tss-init",
                             "rename", "dat/moved.msg", "dat/pt_mon_dbgauge_msgs.msg", "init"},
                            Params(role, role.password), {"tss.browse", "tss-terminate"}}));
    EXPECT_NE(LinesStartingWith(run.out, "tss-init rc=-1 text=[Error can not open resource file")
                  .size(),
              0u)
        << run.out;
    const auto documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 1u) << run.out;
    EXPECT_NE(documents[0].find("\" desc=\""), std::string::npos);
}

TEST_F(TssE2E, LogonParametersByNameInAnyCaseTheLastOneCounting) {
    Role role("tss_params", "pw tss=1");
    const std::string s = Server(), u = role.name, p = role.password;
    struct Case {
        std::vector<std::string> params;
        bool loggedOn;
    };
    const std::vector<Case> cases = {
        {{"SERVER", s, "Usr", u, "PwD", p}, true},
        // Unknown names, and entries without a name, are ignored.
        {{"server", s, "usr", u, "pwd", p, "password", "wrong", "bogus", "x", "<null>", "y"}, true},
        {{"server", s, "usr", u, "pwd", "wrong", "pwd", p}, true},
        {{"server", s, "usr", u, "pwd", p, "pwd", "wrong"}, false},
        {{"server", s, "usr", u, "pwd", "wrong"}, false},
        // Without "pwd" the password is empty: the same refusal as an empty one.
        {{"server", s, "usr", u}, false},
        {{"server", s, "usr", u, "pwd", ""}, false},
    };
    std::vector<std::string> steps = {"tss-init"};
    for (const Case &c : cases) {
        steps.insert(steps.end(), {"params", std::to_string(c.params.size() / 2)});
        steps.insert(steps.end(), c.params.begin(), c.params.end());
        steps.push_back("tss.pull");
        steps.push_back("0");
    }
    steps.push_back("tss-terminate");
    auto run = Probe(steps);
    const auto pulls = LinesStartingWith(run.out, "pull ");
    ASSERT_EQ(pulls.size(), cases.size()) << run.out;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        if (cases[i].loggedOn) {
            EXPECT_EQ(pulls[i], "pull ok=1 code=0 text=[]");
        } else {
            EXPECT_EQ(pulls[i].rfind("pull ok=0 code=-1 text=[" + Message(-95016).substr(0, 20), 0),
                      0u)
                << pulls[i];
        }
    }
    EXPECT_EQ(pulls[3], pulls[4]);
    EXPECT_EQ(TextOf(pulls[5]), TextOf(pulls[6]));
    EXPECT_NE(TextOf(pulls[5]), TextOf(pulls[4]));
}

TEST_F(TssE2E, BrowseDocumentByteForByte) {
    Role role("tss_document");
    role.Table("v$statname", "statistic_no int, name text",
               {"0, 'commits'", "1, 'a&b\"c''d<e>'", "2, 'io/reads'"});
    role.Table("v$instance", "instance_number int, instance_name text",
               {"1, 'db1'", "2, 'x&y\"z''w'"});
    // No session: V$SESSTAT is an object without instances.
    role.Table("v$process", "addr text", {"'P1'"});
    role.Table("v$session", "sid int, username text, terminal text, program text, paddr text");
    scenario_.WriteConfig("[V$ Monitor]\nCounters=1\nCustomCounters=1\n[0]\nName=commits\n"
                          "Description=Commits & \"more\"\n[Custom0]\nName=q&\"'\n"
                          "Query=SELECT 1\n");
    auto run = Probe(Steps({{"tss-init"}, Params(role, role.password),
                            {"tss.browse", "tss.browse", "release-null"}, Params(role, "wrong"),
                            {"tss.browse", "tss-terminate"}}));

    const std::string byDefault = Message(-95003);
    const std::string counters =
        "\t\t<counter  name=\"commits\" desc=\"Commits &amp; &quot;more&quot;\"></counter>\n"
        "\t\t<counter  name=\"a&amp;b&quot;c'd&lt;e&gt;\" desc=\"" + byDefault + "\"></counter>\n"
        "\t\t<counter  name=\"io/reads\" desc=\"" + byDefault + "\"></counter>\n";
    const std::string expected =
        "<browse_data>\n"
        "<object  name=\"V$SYSSTAT\">\n"
        "\t<object  name=\"1/db1\">\n" + counters + "\t</object>\n"
        "\t<object  name=\"2/x&amp;y&quot;z'w\">\n" + counters + "\t</object>\n"
        "</object>\n"
        "<object  name=\"V$SESSTAT\">\n"
        "</object>\n"
        "<object  name=\"CUSTOM\">\n"
        "\t<object  name=\"" + CustomInstance() + "\">\n"
        "\t\t<counter  name=\"q&amp;&quot;'\" desc=\"" + byDefault + "\"></counter>\n"
        "\t</object>\n"
        "</object>\n"
        "</browse_data>\n";
    const auto documents = Documents(run.out);
    ASSERT_EQ(documents.size(), 2u) << run.out;
    EXPECT_EQ(documents[0], expected);
    EXPECT_EQ(documents[1], expected);

    // A wrong password: false, -1, the logon's text, no document.
    const auto browses = LinesStartingWith(run.out, "browse ");
    ASSERT_EQ(browses.size(), 3u);
    EXPECT_EQ(browses[0], "browse ok=1 code=0 text=[] document=set");
    EXPECT_EQ(browses[2].rfind("browse ok=0 code=-1 text=[" + Message(-95016).substr(0, 20), 0), 0u)
        << browses[2];
    EXPECT_NE(browses[2].find("ORA-01017"), std::string::npos) << browses[2];
    EXPECT_NE(browses[2].find("] document=null"), std::string::npos) << browses[2];
    EXPECT_EQ(LinesStartingWith(run.out, "release-null")[0], "release-null done");

    // Without descriptions every counter line loses its desc="..." and nothing else.
    scenario_.WriteConfig("[General]\nSendDescription=0\n[V$ Monitor]\nCustomCounters=1\n"
                          "[Custom0]\nName=q&\"'\nQuery=SELECT 1\n");
    run = Probe(
        Steps({{"tss-init"}, Params(role, role.password), {"tss.browse", "tss-terminate"}}));
    std::string bare = expected;
    for (size_t at; (at = bare.find(" desc=\"")) != std::string::npos;)
        bare.erase(at, bare.find('"', at + 7) + 1 - at);
    ASSERT_EQ(Documents(run.out).size(), 1u) << run.out;
    EXPECT_EQ(Documents(run.out)[0], bare);
}

TEST_F(TssE2E, PullsActivateEachItemOnceAndFailItemByItem) {
    Role role("tss_pull");
    role.Table("v$statname", "statistic_no int, name text", {"0, 'commits'", "1, 'io/reads'"});
    role.Table("v$sysstat", "statistic_no int, value numeric", {"0, 111", "1, 222"});
    role.Table("v$instance", "instance_number int, instance_name text", {"1, 'db/one'"});
    role.Table("tss_ticks", "n numeric", {"1000"});
    // One cycle of the sampling thread at its start, then none: every value is a pull.
    scenario_.WriteConfig(
        "[V$ Monitor]\nSamplingRate=3600\nCustomCounters=4\n"
        "[Custom0]\nName=answer\nQuery=SELECT 42\n"
        "[Custom1]\nName=ticks\nQuery=SELECT n FROM tss_ticks\nIsRate=1\n"
        "[Custom2]\nName=broken\nQuery=SELECT n FROM no_such_table\n"
        "[Custom3]\nName=negative\nQuery=SELECT -5\n");
    const std::string custom = "/" + CustomInstance();
    const std::string answer = "CUSTOM/answer" + custom, ticks = "CUSTOM/ticks" + custom;
    const std::string broken = "CUSTOM/broken" + custom, negative = "CUSTOM/negative" + custom;
    // A counter and an instance that both hold "/".
    const std::string reads = "V$SYSSTAT/io/reads/1/db/one";
    const std::string unknown = "CUSTOM/nope" + custom;
    const std::vector<std::string> cycle = {"tss.pull", "3", answer, reads, ticks,
                                            "sql", "UPDATE tss_pull.tss_ticks SET n = n + 500",
                                            "sleep", "1000",
                                            "tss.pull", "3", answer, reads, ticks};
    auto run = Probe(Steps({{"tss-init"}, Params(role, "wrong"), {"tss.pull", "0"},
                            Params(role, role.password), {"tss.pull", "0"}, cycle,
                            {"tss.pull", "3", answer, unknown, reads},
                            {"tss.pull", "3", answer, broken, reads},
                            {"tss.pull", "2", negative, answer},
                            {"tss.pull", "1", "<null>"},
                            // The measurement's name is the server; once deactivated, the
                            // item is not activated again.
                            {"tss.deactivate", "1SELECT 42", Server()},
                            {"tss.pull", "1", answer},
                            // After a new initialisation every item is activated afresh.
                            {"tss-terminate", "tss-init"}, Params(role, role.password), cycle,
                            {"tss-terminate"}}));
    const auto pulls = LinesStartingWith(run.out, "pull ");
    const auto items = LinesStartingWith(run.out, "item ");
    ASSERT_EQ(pulls.size(), 11u) << run.out;
    ASSERT_EQ(items.size(), 22u) << run.out;

    EXPECT_EQ(pulls[0].rfind("pull ok=0 code=-1 text=[" + Message(-95016).substr(0, 20), 0), 0u);
    EXPECT_EQ(pulls[1], "pull ok=1 code=0 text=[]");

    auto checkCycle = [&](size_t pull, size_t item) {
        EXPECT_EQ(pulls[pull], "pull ok=1 code=0 text=[]");
        EXPECT_EQ(items[item], "item 0 value=42.000000 text=[<null>]");
        EXPECT_EQ(items[item + 1], "item 1 value=222.000000 text=[<null>]");
        // No rate exists at the first pull of a rate item.
        EXPECT_EQ(items[item + 2], "item 2 value=0.000000 text=[<null>]");
        EXPECT_EQ(pulls[pull + 1], "pull ok=1 code=0 text=[]");
        const double rate = std::stod(items[item + 5].substr(std::string("item 2 value=").size()));
        // 500 more over at least one second.
        EXPECT_GT(rate, 10.0) << items[item + 5];
        EXPECT_LE(rate, 500.0) << items[item + 5];
    };
    checkCycle(2, 0);

    // An unknown item fails with a text naming it; later items are untouched.
    EXPECT_EQ(pulls[4], "pull ok=0 code=0 text=[]");
    EXPECT_EQ(items[6], "item 0 value=42.000000 text=[<null>]");
    EXPECT_EQ(items[7].rfind("item 1 value=untouched text=[The item \"" + unknown + "\"", 0), 0u)
        << items[7];
    EXPECT_NE(items[7].find("OBJECT/COUNTER/INSTANCE"), std::string::npos) << items[7];
    EXPECT_EQ(items[8], "item 2 value=untouched text=[<null>]");
    // A failing query gives its item the sample's own text.
    EXPECT_EQ(pulls[5], "pull ok=0 code=0 text=[]");
    EXPECT_EQ(items[10].rfind("item 1 value=untouched text=[", 0), 0u) << items[10];
    EXPECT_NE(items[10].find("no_such_table"), std::string::npos) << items[10];
    EXPECT_EQ(items[11], "item 2 value=untouched text=[<null>]");
    EXPECT_EQ(items[12], "item 0 value=untouched text=[" + Message(-95001) + "]");
    EXPECT_EQ(items[13], "item 1 value=untouched text=[<null>]");
    EXPECT_EQ(items[14].rfind("item 0 value=untouched text=[The item \"\" names no measurement",
                              0),
              0u)
        << items[14];

    EXPECT_EQ(LinesStartingWith(run.out, "deactivate")[0], "deactivate rc=0");
    EXPECT_EQ(pulls[8], "pull ok=0 code=0 text=[]");
    EXPECT_NE(items[15].find("deactivated"), std::string::npos) << items[15];

    checkCycle(9, 16);
    EXPECT_EQ(LinesStartingWith(run.out, "tss-terminate"),
              (std::vector<std::string>{"tss-terminate rc=0", "tss-terminate rc=0"}));
}

TEST_F(TssE2E, NoTextHandedOutHoldsAPasswordOfTheServerText) {
    Role role("tss_secret", "Sekr3t-tss-pw");
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=3600\nCustomCounters=1\n"
                          "[Custom0]\nName=answer\nQuery=SELECT 42\n");
    const pgoci_test::Server &server = *pgoci_test::server();
    const std::string secret = role.password;
    // The same database as a connection string and as a URI, each with the password in it;
    // and a server that refuses the connection, so that the logon's own text is given.
    const std::vector<std::string> servers = {
        "host=" + server.host + " port=" + server.port + " dbname=" + server.database +
            " password=" + secret,
        "postgresql://" + role.name + ":" + secret + "@" + server.host + ":" + server.port +
            "/" + server.database,
        "host=127.0.0.1 port=1 password='" + secret + "'",
        "postgresql://" + role.name + ":" + secret + "@127.0.0.1:1/db?password=" + secret,
    };
    const std::string answer = "CUSTOM/answer/" + CustomInstance();
    // Activated on the plain server first: on the others the item is not active, and its
    // text names the server it was pulled on.
    std::vector<std::string> steps = {"tss-init"};
    auto add = [&steps](const std::vector<std::string> &group) {
        steps.insert(steps.end(), group.begin(), group.end());
    };
    add(Params(role, role.password));
    add({"tss.pull", "1", answer});
    for (size_t i = 0; i < servers.size(); ++i) {
        scenario_.SetEnv("TSS_SERVER_" + std::to_string(i), servers[i]);
        scenario_.SetEnv("TSS_PASSWORD", secret);
        add({"params", "3", "server", "$TSS_SERVER_" + std::to_string(i), "usr", role.name, "pwd",
             "$TSS_PASSWORD", "tss.browse", "tss.pull", "2", answer, "V$SYSSTAT/no such/x"});
    }
    add({"tss-terminate"});
    auto run = Probe(steps);
    EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    // The texts are there, masked: the not-active text names each working server, and each
    // refused logon gives its text.
    const auto items = LinesStartingWith(run.out, "item 0 ");
    ASSERT_EQ(items.size(), 1u + servers.size()) << run.out;
    EXPECT_EQ(items[0], "item 0 value=42.000000 text=[<null>]");
    EXPECT_NE(items[1].find("is not active on the server \"host=" + server.host), std::string::npos)
        << items[1];
    EXPECT_NE(items[1].find("password=********"), std::string::npos) << items[1];
    EXPECT_NE(items[2].find(role.name + ":********@"), std::string::npos) << items[2];
    const auto pulls = LinesStartingWith(run.out, "pull ");
    ASSERT_EQ(pulls.size(), 1u + servers.size()) << run.out;
    for (size_t i = 3; i <= 4; ++i)
        EXPECT_EQ(pulls[i].rfind("pull ok=0 code=-1 text=[" + Message(-95016).substr(0, 20), 0),
                  0u)
            << pulls[i];
}

TEST_F(TssE2E, ASessionItemWithoutASessionIsRefusedAsBrowsingRefusesIt) {
    Role role("tss_nosession");
    role.Table("v$statname", "statistic_no int, name text", {"0, 'commits'"});
    // No session: V$SESSTAT has no instances, and "V$SESSTAT/commits/" resolves to no SID.
    role.Table("v$process", "addr text", {"'P1'"});
    role.Table("v$session", "sid int, username text, terminal text, program text, paddr text");
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=3600\n");
    auto run = Probe(Steps({{"tss-init"}, Params(role, role.password),
                            {"tss.pull", "1", "V$SESSTAT/commits/", "tss.pull", "1",
                             "V$SESSTAT/commits/",
                             "monitor-browse", "add", "V$SESSTAT", "commits", "",
                             "monitor-browse", "tss-terminate"}}));
    const auto items = LinesStartingWith(run.out, "item ");
    ASSERT_EQ(items.size(), 2u) << run.out;
    // Refused with browsing's own text, and never activated: the second call refuses it
    // the same way rather than pulling a measurement of session -1.
    for (const std::string &item : items) {
        EXPECT_EQ(item.rfind("item 0 value=untouched text=[The item \"V$SESSTAT/commits/\" cannot "
                             "be measured: \"\" is not a session of V$SESSTAT",
                             0),
                  0u)
            << item;
    }
    EXPECT_EQ(LinesStartingWith(run.out, "pull "),
              (std::vector<std::string>{"pull ok=0 code=0 text=[]", "pull ok=0 code=0 text=[]"}));
    // Browsing refuses the same pick, and the refusal of the items left nothing behind for
    // the monitor interface's browse but its own.
    const auto browse = LinesStartingWith(run.out, "monitor-browse ");
    ASSERT_EQ(browse.size(), 2u) << run.out;
    EXPECT_EQ(browse[0], "monitor-browse rc=0 message=[]");
    EXPECT_EQ(LinesStartingWith(run.out, "add ")[0], "add rc=-1");
    EXPECT_NE(browse[1].find("is not a session of V$SESSTAT"), std::string::npos) << browse[1];
}

TEST_F(TssE2E, AServerTextTooLongForALogonStringIsRefusedAtTheFirstCall) {
    Role role("tss_long");
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=3600\nCustomCounters=1\n"
                          "[Custom0]\nName=answer\nQuery=SELECT 42\n");
    // A working connection string padded with a long application name: it logs on, but
    // its logon string would be cut.
    const pgoci_test::Server &server = *pgoci_test::server();
    const std::string longServer = "host=" + server.host + " port=" + server.port +
                                   " dbname=" + server.database + " application_name=" +
                                   std::string(1000, 'a');
    const std::vector<std::string> params = {"params", "3", "server", longServer, "usr",
                                             role.name, "pwd", role.password};
    auto run = Probe(Steps({{"tss-init"}, params,
                            {"tss.browse", "tss.pull", "1", "CUSTOM/answer/" + CustomInstance(),
                             "tss-terminate"}}));
    const auto browse = LinesStartingWith(run.out, "browse ");
    const auto pull = LinesStartingWith(run.out, "pull ");
    ASSERT_EQ(browse.size(), 1u) << run.out;
    ASSERT_EQ(pull.size(), 1u) << run.out;
    EXPECT_EQ(browse[0].rfind("browse ok=0 code=-1 text=[The logon is too long", 0), 0u)
        << browse[0];
    EXPECT_NE(browse[0].find("at most 1024"), std::string::npos) << browse[0];
    EXPECT_NE(browse[0].find("] document=null"), std::string::npos) << browse[0];
    EXPECT_EQ(pull[0].rfind("pull ok=0 code=-1 text=[The logon is too long", 0), 0u) << pull[0];
    EXPECT_EQ(LinesStartingWith(run.out, "item 0 ")[0], "item 0 value=untouched text=[<null>]");
}

} // namespace
