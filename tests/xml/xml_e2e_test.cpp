// The XML entry points through the installed library's C ABI against the throwaway
// server: the XML probe runs in a fresh process with its own copy of the installation
// and a role whose own schema shadows the views with tables, so that every list of the
// documents is known.
#include "oracle/logon_string.h"
#include "tests/e2e/installed_catalogue.h"
#include "tests/e2e/scenario.h"
#include "tests/e2e/test_role.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::LinesStartingWith;
using e2e::Message;
using e2e::Role;

// Dereferences the server pointer without a check, so it is valid only in tests whose SetUp did
// not skip for a missing server.
const pgoci_test::Server &Db() { return *pgoci_test::server(); }

// Names and descriptions with every character that needs escaping, and an entity.
const std::string kPlain = "less < amp & \"dq\" 'sq'";
// Holds the literal text "&lt;", so the writer must escape its ampersand again (to "&amp;lt;")
// rather than pass the entity through.
const std::string kRate = "rate &lt; entity";
const std::string kPlainDesc = "desc < & \"dq\" 'sq' &lt;";
const std::string kCustom = "five <&> \"dq\" 'sq'";
const std::string kCustomDesc = "custom & <desc>";
// The session's instance name as the outputs spell it: sid, username, terminal and program joined
// by '/', matching the v$session row in ShapeLists (the empty test's "7/u/t/p" has the same
// shape).
const std::string kSession = "41/u<&/t\"'/p>";

// Two statistic counters, [0] and [1], and one custom query. [1] sets IsRate=1 and gives no
// Description, so the expected outputs use the rate message and the fallback desc for it. The
// custom query reads the single row of one_row, whose value is 5.
const std::string kConfig = "[V$ Monitor]\nCounters=2\nCustomCounters=1\n[0]\nName=" + kPlain +
                            "\nDescription=" + kPlainDesc + "\n[1]\nName=" + kRate +
                            "\nIsRate=1\n[Custom0]\nName=" + kCustom +
                            "\nQuery=SELECT n FROM one_row\nDescription=" + kCustomDesc + "\n";

// The role's lists: two statistics, no database instance, one session; values 10, 20 for
// the system statistics, 30, 40 for the session's, 5 for the custom query.
void ShapeLists(const Role &role) {
    // Rows are SQL literal lists, so single quotes inside names are doubled. The stored name then
    // equals kPlain exactly, and the v$ name matches the configuration's Name.
    role.Table("v$statname", "statistic_no int, name text",
               {"0, 'less < amp & \"dq\" ''sq'''", "1, 'rate &lt; entity'"});
    // Created with no rows, so the outputs list no database-instance object.
    role.Table("v$instance", "instance_number int, instance_name text");
    // The only process address, 'P1', is the paddr that the single session row below carries.
    role.Table("v$process", "addr text", {"'P1'"});
    role.Table("v$session", "sid int, username text, terminal text, program text, paddr text",
               {"41, 'u<&', 't\"''', 'p>', 'P1'"});
    // Statistic 0 holds 10 system-wide, which is the value the pull of the first full-form counter
    // must report.
    role.Table("v$sysstat", "statistic_no int, value bigint", {"0, 10", "1, 20"});
    // Both rows belong to sid 41, the one session; statistic 0 gives 30 for the session counter's
    // pull.
    role.Table("v$sesstat", "statistic_no int, sid int, value bigint", {"0, 41, 30", "1, 41, 40"});
    // A single row with 5, the value the custom counter samples.
    role.Table("one_row", "n int", {"5"});
}

// The lists of a database that offers nothing to count: no statistic, no database
// instance; one session.
void EmptyLists(const Role &role) {
    // Every table exists but holds no rows, so the queries succeed with empty results instead of
    // failing for a missing relation.
    role.Table("v$statname", "statistic_no int, name text");
    role.Table("v$instance", "instance_number int, instance_name text");
    role.Table("v$process", "addr text", {"'P1'"});
    role.Table("v$session", "sid int, username text, terminal text, program text, paddr text",
               {"7, 'u', 't', 'p', 'P1'"});
    role.Table("v$sysstat", "statistic_no int, value bigint");
    role.Table("v$sesstat", "statistic_no int, sid int, value bigint");
}

// The five replacements in turn, ampersand first.
std::string Esc(std::string text) {
    // Ampersand goes first so that the '&' introduced by later replacements is not escaped a
    // second time.
    const std::pair<std::string, std::string> steps[] = {
        {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"}};
    for (const auto &[from, to] : steps) {
        // The search resumes after the inserted text, so it never rescans a replacement. Example:
        // "a&b" finds '&' at 1, becomes "a&amp;b", and the next search starts at 1+5=6, past
        // "&amp;", and finds none.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// Prints only this node in raw format, with no indentation, no newlines and no XML declaration, so
// the files hold exactly the markup built here.
std::string Serialised(const pugi::xml_node &node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// A properties document written by an XML writer: prop elements for the given names.
std::string PropertiesXml(const std::vector<std::pair<std::string, std::string>> &props,
                          const std::string &root = "Properties") {
    pugi::xml_document document;
    pugi::xml_node top = document.append_child(root.c_str());
    for (const auto &[name, value] : props) {
        pugi::xml_node prop = top.append_child("prop");
        prop.append_attribute("name") = name.c_str();
        prop.append_child("value").text() = value.c_str();
    }
    return Serialised(top);
}

// The monitor-data block of a picks document.
void AddMonitorData(pugi::xml_node root, const std::string &user, const std::string &password,
                    const std::string &server) {
    pugi::xml_node data = root.append_child("monitorData");
    for (const auto &[name, value] : {std::pair{"userName", user}, {"password", password},
                                      {"serverName", server}}) {
        pugi::xml_node prop = data.append_child("prop");
        prop.append_attribute("name") = name;
        prop.append_child("value").text() = value.c_str();
    }
}

// Attributes are appended in the order given; the element is returned so a caller could extend it.
pugi::xml_node AddMeasurement(pugi::xml_node parent,
                              const std::vector<std::pair<std::string, std::string>> &attributes) {
    pugi::xml_node measurement = parent.append_child("measurement");
    for (const auto &[name, value] : attributes)
        measurement.append_attribute(name.c_str()) = value.c_str();
    return measurement;
}

class XmlE2E : public ::testing::Test {
protected:
    // Skipping before any other step keeps the scenario from being set up without a database. The
    // work directory sits beside the installation prefix and holds every input and output file of
    // the test.
    void SetUp() override {
        if (pgoci_test::server() == nullptr)
            GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        scenario_.UseClient(e2e::Client::Installed);
        scenario_.WriteConfig(kConfig);
        work_ = scenario_.prefix().parent_path() / "work";
        fs::create_directories(work_);
    }
    // Written in binary and truncated so the exact bytes given, including non-text ones, replace
    // any earlier content. The full path is returned for use as a probe argument.
    std::string Put(const std::string &name, const std::string &text) const {
        std::ofstream(work_ / name, std::ios::binary | std::ios::trunc) << text;
        return (work_ / name).string();
    }
    // Builds the path only and creates nothing, so outputs that must not appear can be checked
    // with fs::exists.
    std::string Path(const std::string &name) const { return (work_ / name).string(); }
    // Reads the whole file as bytes so outputs compare byte for byte, newlines included.
    std::string Get(const std::string &name) const {
        std::ifstream in(work_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Wraps every step list in init and terminate so each probe run starts and ends the library. A
    // non-zero exit is reported but the run is still returned, so callers can inspect its output.
    e2e::RunResult Probe(std::vector<std::string> steps) const {
        steps.insert(steps.begin(), "init");
        steps.push_back("terminate");
        auto run = scenario_.Run("dbgauge_probe", steps);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }
    // The logon string the userdata export is expected to write for this role on the test server.
    static std::string Logon(const Role &role) {
        return LogonStringOf(role.name, Db().connect, role.password);
    }
    // A well-formed properties document carrying the role's name and password and the server's
    // connect string.
    std::string Properties(const Role &role) const {
        return PropertiesXml(
            {{"userName", role.name}, {"password", role.password}, {"serverName", Db().connect}});
    }

    e2e::Scenario scenario_;
    fs::path work_;
};

// Every line of the probe output that begins with the prefix, in output order.
std::vector<std::string> Lines(const std::string &out, const std::string &prefix) {
    return LinesStartingWith(out, prefix);
}

// One full-form counter element, byte for byte: attributes in the order id, name, desc,
// OnlinePresentationName, each escaped, then a newline.
std::string CounterLine(const std::string &id, const std::string &name, const std::string &desc,
                        const std::string &display) {
    return "<counter id=\"" + Esc(id) + "\" name=\"" + Esc(name) + "\" desc=\"" + Esc(desc) +
           "\" OnlinePresentationName=\"" + Esc(display) + "\"/>\n";
}

// Also closes the root element, so it is the exact tail of every collection document.
std::string MonitorDataBlock(const std::string &user, const std::string &password,
                             const std::string &server) {
    return "<monitorData>\n<prop name=\"userName\"><value>" + Esc(user) +
           "</value></prop><prop name=\"password\"><value>" + Esc(password) +
           "</value></prop><prop name=\"serverName\"><value>" + Esc(server) +
           "</value></prop></monitorData>\n</PerformanceMonitor>\n";
}

TEST_F(XmlE2E, BothFormsOfShapedListsAreExactAndTheirValueStringsSample) {
    Role role("xml_shapes");
    ShapeLists(role);
    const std::string props = Put("props.xml", Properties(role));
    // Both forms are written in one process, each with a 1024-byte error buffer.
    auto run = Probe({"collection", "full", "HOST-LOGON", props, Path("full.xml"), "1024",
                      "collection", "compact", "HOST-LOGON", props, Path("compact.xml"), "1024"});
    // Both calls must report success with the same line.
    EXPECT_EQ(Lines(run.out, "collection"),
              std::vector<std::string>(2, "collection rc=0 error=<none> guard=ok result=set freed=null"));

    // The desc written for a counter whose configuration has no Description, as for kRate.
    const std::string fallback = Message(-95003);
    const std::string custom = Message(-95006);
    // Non-rate counters get their display name from message -95005 and rate counters from -95004,
    // each formatted with "name (object instance)".
    auto value = [](const std::string &text) { return Message(-95005, {text}); };
    auto rate = [](const std::string &text) { return Message(-95004, {text}); };
    // Each id is a leading digit followed by the counter's query. For example, "1" + sys + "0"
    // gives "1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0".
    const std::string sys = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = ";
    const std::string ses = "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = ";
    const std::string monitorData = MonitorDataBlock(role.name, role.password, Db().connect);
    // The system object holds its counters directly. The session object holds one instance object
    // per session, whose ids add "AND SID = 41". The custom object holds one instance named by
    // message -95006.
    const std::string full =
        "<?xml version=\"1.0\" ?>\n<PerformanceMonitor>\n"
        "<object class=\"object\" name=\"V$SYSSTAT\">\n" +
        CounterLine("1" + sys + "0", kPlain, kPlainDesc, value(kPlain + " (V$SYSSTAT )")) +
        CounterLine("2" + sys + "1", kRate, fallback, rate(kRate + " (V$SYSSTAT )")) +
        "</object><object class=\"object\" name=\"V$SESSTAT\">\n"
        "<object class=\"instance\" name=\"" + Esc(kSession) + "\">\n" +
        CounterLine("1" + ses + "0 AND SID = 41", kPlain, kPlainDesc,
                    value(kPlain + " (V$SESSTAT " + kSession + ")")) +
        CounterLine("2" + ses + "1 AND SID = 41", kRate, fallback,
                    rate(kRate + " (V$SESSTAT " + kSession + ")")) +
        "</object></object><object class=\"object\" name=\"CUSTOM\">\n"
        "<object class=\"instance\" name=\"" + Esc(custom) + "\">\n" +
        CounterLine("1SELECT n FROM one_row", kCustom, kCustomDesc,
                    value(kCustom + " (CUSTOM " + custom + ")")) +
        "</object></object>" + monitorData;
    EXPECT_EQ(Get("full.xml"), full);

    // The compact form names each counter once per object with name and desc only; both statistic
    // objects share this block.
    const std::string counters = "<counters>\n<counter name=\"" + Esc(kPlain) + "\" desc=\"" +
                                 Esc(kPlainDesc) + "\"/>\n<counter name=\"" + Esc(kRate) +
                                 "\" desc=\"" + Esc(fallback) + "\"/>\n</counters>\n";
    // Instances are listed separately from counters, and V$SYSSTAT's instance list is empty.
    const std::string compact =
        "<?xml version=\"1.0\" ?>\n<PerformanceMonitor>\n"
        "<object class=\"object\" name=\"V$SYSSTAT\">\n<instances>\n</instances>\n" + counters +
        "</object><object class=\"object\" name=\"V$SESSTAT\">\n<instances>\n<instance name=\"" +
        Esc(kSession) + "\"/>\n</instances>\n" + counters +
        "</object><object class=\"object\" name=\"CUSTOM\">\n<instances>\n<instance name=\"" +
        Esc(custom) + "\"/>\n</instances>\n<counters>\n<counter name=\"" + Esc(kCustom) +
        "\" desc=\"" + Esc(kCustomDesc) + "\"/>\n</counters>\n</object>" + monitorData;
    EXPECT_EQ(Get("compact.xml"), compact);

    // Both parse; every id of the full form activates and samples under its display name.
    pugi::xml_document parsed;
    // Loading replaces the document, so the compact form is only checked for well-formedness and
    // the full form stays for the loop below.
    ASSERT_TRUE(parsed.load_string(Get("compact.xml").c_str()));
    ASSERT_TRUE(parsed.load_string(Get("full.xml").c_str()));
    std::vector<std::string> steps, names;
    // Document order puts the two system counters first, then the two session counters, then the
    // custom one. So names[0], names[2] and names[4] are the non-rate counters.
    for (const pugi::xpath_node &counter : parsed.select_nodes("//counter")) {
        const std::string id = counter.node().attribute("id").value();
        const std::string name = counter.node().attribute("OnlinePresentationName").value();
        names.push_back(name);
        // Each counter is activated under its display name with its id and the role's logon, then
        // pulled once.
        steps.insert(steps.end(), {"xml.activate", name, id, Logon(role), "xml.pull", name, id});
    }
    // Two system counters plus two session counters plus one custom counter.
    ASSERT_EQ(names.size(), 5u);
    auto sampled = Probe(steps);
    // Only the three non-rate counters get exact values (10, 30, 5); the rate counters are held to
    // rc=0 by the last loop.
    const std::vector<std::string> expected = {
        "pull " + names[0] + " rc=0 kind=0 value=10.000000 text=[]",
        "pull " + names[2] + " rc=0 kind=0 value=30.000000 text=[]",
        "pull " + names[4] + " rc=0 kind=0 value=5.000000 text=[]"};
    for (const std::string &name : names) {
        EXPECT_EQ(Lines(sampled.out, "activate " + name + " "),
                  std::vector<std::string>{"activate " + name + " rc=0 text=[]"});
    }
    // Matching with the trailing newline makes a line that carries extra text fail.
    for (const std::string &line : expected)
        EXPECT_NE(sampled.out.find(line + "\n"), std::string::npos) << line << "\n" << sampled.out;
    for (const std::string &line : Lines(sampled.out, "pull "))
        EXPECT_NE(line.find(" rc=0 "), std::string::npos) << line;
}

TEST_F(XmlE2E, ObjectsWithoutInstancesOrCountersWriteEmptyBlocks) {
    Role role("xml_empty");
    EmptyLists(role);
    // A configuration that defines no counters and no custom counters replaces kConfig for this
    // test.
    scenario_.WriteConfig("[V$ Monitor]\nCustomCounters=0\n");
    const std::string props = Put("props.xml", Properties(role));
    auto run = Probe({"collection", "full", "L", props, Path("full.xml"), "1024", "collection",
                      "compact", "L", props, Path("compact.xml"), "1024"});
    // Both collections must succeed even though there is nothing to count.
    ASSERT_EQ(Lines(run.out, "collection rc=0 ").size(), 2u) << run.out;
    const std::string monitorData = MonitorDataBlock(role.name, role.password, Db().connect);
    // The custom object still carries its one instance even though no custom counter is
    // configured.
    const std::string custom = Esc(Message(-95006));
    // Objects without counters are still written, with the opening tag, a newline and the closing
    // tag.
    EXPECT_EQ(Get("full.xml"),
              "<?xml version=\"1.0\" ?>\n<PerformanceMonitor>\n"
              "<object class=\"object\" name=\"V$SYSSTAT\">\n</object>"
              "<object class=\"object\" name=\"V$SESSTAT\">\n"
              "<object class=\"instance\" name=\"7/u/t/p\">\n</object></object>"
              "<object class=\"object\" name=\"CUSTOM\">\n"
              "<object class=\"instance\" name=\"" + custom + "\">\n</object></object>" +
                  monitorData);
    // The compact form writes empty instances and counters blocks rather than leaving them out.
    const std::string empty = "<instances>\n</instances>\n<counters>\n</counters>\n";
    EXPECT_EQ(Get("compact.xml"),
              "<?xml version=\"1.0\" ?>\n<PerformanceMonitor>\n"
              "<object class=\"object\" name=\"V$SYSSTAT\">\n" + empty +
                  "</object><object class=\"object\" name=\"V$SESSTAT\">\n"
                  "<instances>\n<instance name=\"7/u/t/p\"/>\n</instances>\n<counters>\n</counters>\n"
                  "</object><object class=\"object\" name=\"CUSTOM\">\n"
                  "<instances>\n<instance name=\"" + custom + "\"/>\n</instances>\n"
                  "<counters>\n</counters>\n</object>" + monitorData);
}

TEST_F(XmlE2E, PropertiesDocumentsAsTheHostMayWriteThem) {
    // The password holds all five characters that need escaping, so every document must carry it
    // escaped and every reader must unescape it.
    Role role("xml_props", "p<&>\"'w");
    const std::string server = Db().connect;
    const std::string wrong = "not-the-password";
    // The password value is split into text "p<&", an <i> element holding ">\"'", and text "w".
    // The collection over it succeeding (results[5]) shows the reader joins all of it into
    // "p<&>\"'w".
    pugi::xml_document childValue;
    {
        pugi::xml_node top = childValue.append_child("Properties");
        auto prop = [&](const char *name) {
            pugi::xml_node node = top.append_child("prop");
            node.append_attribute("name") = name;
            return node.append_child("value");
        };
        prop("userName").text() = role.name.c_str();
        pugi::xml_node password = prop("password");
        password.append_child(pugi::node_pcdata).set_value("p<&");
        password.append_child("i").text() = ">\"'";
        password.append_child(pugi::node_pcdata).set_value("w");
        prop("serverName").text() = server.c_str();
    }
    // Index order matters below: 0 valid, 1 without a server, 2 with another root, 3 right
    // password first, 4 wrong password first, 5 split child value, 6 not XML.
    const std::vector<std::string> docs = {
        Put("full.xml", Properties(role)),
        Put("no-server.xml", PropertiesXml({{"userName", role.name}, {"password", role.password}})),
        Put("other-root.xml", PropertiesXml({{"userName", role.name}, {"password", role.password},
                                             {"serverName", server}},
                                            "Props")),
        Put("first-counts.xml",
            PropertiesXml({{"userName", role.name}, {"password", role.password},
                           {"password", wrong}, {"serverName", server}})),
        Put("first-wrong.xml", PropertiesXml({{"userName", role.name}, {"password", wrong},
                                              {"password", role.password}, {"serverName", server}})),
        Put("child-value.xml", Serialised(childValue.document_element())),
        Put("not-xml.txt", "this is <not xml"),
    };
    // A compact collection to the same output file with the given error-buffer size.
    auto collection = [&](const std::string &doc, const std::string &size) {
        return std::vector<std::string>{"collection", "compact", "L", doc, Path("out.xml"), size};
    };
    std::vector<std::string> steps;
    // Eleven collections result, in this order: doc 0; doc 1 after a login with the role's values;
    // doc 2 after a login with empty values; docs 3, 4 and 5; then doc 6 with buffer sizes 1024,
    // 1, 6 and 0; and finally a null document.
    for (const auto &group :
         {collection(docs[0], "1024"), {"userdata", "L", Path("out.xml"), Path("logon.txt")},
          {"login", role.name, role.password, ""}, collection(docs[1], "1024"),
          {"login", "", "", ""}, collection(docs[2], "1024"), collection(docs[3], "1024"),
          collection(docs[4], "1024"), collection(docs[5], "1024"), collection(docs[6], "1024"),
          collection(docs[6], "1"), collection(docs[6], "6"), collection(docs[6], "0"),
          collection("-null", "64")})
        steps.insert(steps.end(), group.begin(), group.end());
    auto run = Probe(steps);
    const auto results = Lines(run.out, "collection ");
    const auto logins = Lines(run.out, "login ");
    ASSERT_EQ(results.size(), 11u) << run.out;
    ASSERT_EQ(logins.size(), 2u) << run.out;
    const std::string ok = "collection rc=0 error=<none> guard=ok result=set freed=null";
    EXPECT_EQ(results[0], ok);
    // The monitor data reads back into the logon string of the values the host sent.
    EXPECT_EQ(Lines(run.out, "userdata")[0], "userdata rc=1 result=set freed=null");
    EXPECT_EQ(Get("logon.txt"), Logon(role));
    // No server, or another root element: the outcome of SetLoginInfo with those values.
    auto rc = [](const std::string &line) { return line.substr(0, line.find(' ', line.find("rc="))); };
    // Without serverName, the collection ends as the preceding login with the role's name and
    // password and an empty server did.
    EXPECT_EQ(rc(results[1]), "collection rc=" + logins[0].substr(logins[0].find("rc=") + 3));
    // With another root element, the outcome equals that of the login with all values empty, which
    // is rc=-1.
    EXPECT_EQ(rc(results[2]), "collection rc=" + logins[1].substr(logins[1].find("rc=") + 3));
    EXPECT_EQ(rc(results[2]), "collection rc=-1");
    // With the password given twice, the first value counts: doc 3 succeeds with the right one
    // first, and doc 4 below fails with the wrong one first.
    EXPECT_EQ(results[3], ok);
    // Formatting with "@" and cutting at it leaves the message's fixed prefix; rfind(..., 0) == 0
    // tests that the line starts with it.
    const std::string logonFailed = Message(-95016, {"@"});
    EXPECT_EQ(results[4].rfind("collection rc=-1 error=[" +
                                   logonFailed.substr(0, logonFailed.find('@')),
                               0),
              0u)
        << results[4];
    EXPECT_NE(results[4].find("ORA-01017"), std::string::npos) << results[4];
    EXPECT_NE(results[4].find("result=untouched"), std::string::npos) << results[4];
    EXPECT_EQ(results[5], ok);
    // The error text is copied into a buffer of the given size with room for a terminator. Size
    // 1024 holds all of "Error Loading XML.", size 1 leaves "", size 6 leaves the five characters
    // "Error", and size 0 reports no error text.
    EXPECT_EQ(results[6], "collection rc=-1 error=[Error Loading XML.] guard=ok result=untouched");
    EXPECT_EQ(results[7], "collection rc=-1 error=[] guard=ok result=untouched");
    EXPECT_EQ(results[8], "collection rc=-1 error=[Error] guard=ok result=untouched");
    EXPECT_EQ(results[9], "collection rc=-1 error=<none> guard=ok result=untouched");
    // A null document fails like a text that is not XML.
    EXPECT_EQ(results[10], "collection rc=-1 error=[Error Loading XML.] guard=ok result=untouched");
}

// A host's text ends at its first NUL byte, which the probe places right before a page
// that cannot be read: a text that opens with a UTF-16 byte-order mark is refused by all
// four exports without a read past it, and well-formed texts there load. A value cut
// short by "&#0;" or taken from a declared entity never reaches the logon.
TEST_F(XmlE2E, TextsEndAtTheirFirstNulAndLoadOnlyWhenWellFormed) {
    Role role("xml_wellformed");
    const std::string server = Db().connect;
    // The file holds the two byte-order-mark bytes and one more character; "-guarded:" makes the
    // probe place it right before the unreadable page.
    const std::string guardedBom = "-guarded:" + Put("bom.bin", "\xFF\xFEx");
    const std::string guardedProps = "-guarded:" + Put("props.xml", Properties(role));
    pugi::xml_document picks;
    AddMonitorData(picks.append_child("PerformanceMonitor"), role.name, role.password, server);
    const std::string guardedPicks =
        "-guarded:" + Put("picks.xml", Serialised(picks.document_element()));
    // Builds the document by hand without escaping, so "&#0;" and "&p;" in the password reach the
    // parser as markup.
    auto raw = [&](const std::string &root, const std::string &password) {
        return "<" + root + "><prop name=\"userName\"><value>" + role.name +
               "</value></prop><prop name=\"password\"><value>" + password +
               "</value></prop><prop name=\"serverName\"><value>" + server +
               "</value></prop></" + root + ">";
    };
    // The password followed by a character reference to NUL and then "cd".
    const std::string cutProps = Put("cut.xml", raw("Properties", role.password + "&#0;cd"));
    // The password comes only through the entity p declared in the DOCTYPE.
    const std::string entityProps =
        Put("entity.xml", "<!DOCTYPE Properties [<!ENTITY p \"" + role.password + "\">]>" +
                              raw("Properties", "&p;"));
    const std::string cutPicks = Put(
        "cut-picks.xml",
        "<PerformanceMonitor>" + raw("monitorData", role.password + "&#0;cd") + "</PerformanceMonitor>");
    // Each export in a process of its own: a read past the terminator kills the probe.
    const std::string refused = " rc=-1 error=[Error Loading XML.] guard=ok result=untouched";
    // Refused documents give rc=-1 from collection and rc=1 from prepare; userdata reports rc=0
    // and leaves its result untouched.
    const std::pair<std::vector<std::string>, std::string> bomCalls[] = {
        {{"collection", "full", "L", guardedBom, Path("out"), "64"}, "collection" + refused},
        {{"collection", "compact", "L", guardedBom, Path("out"), "64"}, "collection" + refused},
        {{"userdata", "L", guardedBom, Path("out")}, "userdata rc=0 result=untouched"},
        {{"prepare", "L", guardedBom, Path("out"), "64"},
         "prepare rc=1 error=[Error Loading XML.] guard=ok result=untouched"}};
    for (const auto &[steps, expected] : bomCalls) {
        auto run = Probe(steps);
        EXPECT_EQ(Lines(run.out, steps[0]), std::vector<std::string>{expected}) << steps[0];
    }
    // The well-formed guarded texts and the cut and entity documents run in one process, since
    // none of them is expected to read past its end.
    auto run = Probe({"collection", "compact", "L", guardedProps, Path("out"), "64",
                      "userdata", "L", guardedPicks, Path("logon.txt"),
                      "prepare", "L", guardedPicks, Path("out"), "64",
                      "collection", "compact", "L", cutProps, Path("out"), "64",
                      "collection", "full", "L", entityProps, Path("out"), "64",
                      "userdata", "L", cutPicks, Path("out"),
                      "prepare", "L", cutPicks, Path("out"), "64"});
    // The guarded properties load; the cut document and the entity document are both refused with
    // the load error.
    EXPECT_EQ(Lines(run.out, "collection"),
              (std::vector<std::string>{"collection rc=0 error=<none> guard=ok result=set freed=null",
                                        "collection" + refused, "collection" + refused}));
    // The cut picks leave userdata untouched, so logon.txt holds only what the guarded picks
    // wrote.
    EXPECT_EQ(Lines(run.out, "userdata"),
              (std::vector<std::string>{"userdata rc=1 result=set freed=null",
                                        "userdata rc=0 result=untouched"}));
    EXPECT_EQ(Lines(run.out, "prepare"),
              (std::vector<std::string>{
                  "prepare rc=0 error=<none> guard=ok result=set freed=null",
                  "prepare rc=1 error=[Error Loading XML.] guard=ok result=untouched"}));
    EXPECT_EQ(Get("logon.txt"), Logon(role));
}

TEST_F(XmlE2E, UserDataOfDocumentsWithAndWithoutMonitorData) {
    pugi::xml_document noPassword;
    AddMonitorData(noPassword.append_child("PerformanceMonitor"), "u", "", "db");
    // Looks up the password prop twice, once for its parent and once as the child to remove,
    // leaving userName and serverName.
    noPassword.select_node("//prop[@name='password']").node().parent().remove_child(
        noPassword.select_node("//prop[@name='password']").node());
    // In order: a null document, an empty file, monitor data without a password, and an unclosed
    // root.
    auto run = Probe({"userdata", "L", "-null", Path("null.txt"), "userdata", "L",
                      Put("empty.xml", ""), Path("empty.txt"), "userdata", "L",
                      Put("nopw.xml", Serialised(noPassword.document_element())), Path("nopw.txt"),
                      "userdata", "L", Put("not-xml.txt", "<PerformanceMonitor>"), Path("bad.txt")});
    // A null or empty document yields rc=0 with an empty result; without a password, rc=1 and a
    // logon built with an empty password; a malformed document leaves the output unwritten.
    EXPECT_EQ(Lines(run.out, "userdata"),
              (std::vector<std::string>{"userdata rc=0 result=set freed=null",
                                        "userdata rc=0 result=set freed=null",
                                        "userdata rc=1 result=set freed=null",
                                        "userdata rc=0 result=untouched"}));
    EXPECT_EQ(Get("null.txt"), "");
    EXPECT_EQ(Get("empty.txt"), "");
    EXPECT_EQ(Get("nopw.txt"), LogonStringOf("u", "db", ""));
    EXPECT_FALSE(fs::exists(Path("bad.txt")));
}

TEST_F(XmlE2E, PreparedCountersReplaceTheMeasurements) {
    Role role("xml_prepare");
    ShapeLists(role);
    pugi::xml_document picks;
    pugi::xml_node root = picks.append_child("PerformanceMonitor");
    AddMonitorData(root, role.name, role.password, Db().connect);
    // The first measurement carries its own desc. The other element between the measurements
    // checks that unrelated children keep their place.
    AddMeasurement(root, {{"object", "V$SYSSTAT"}, {"counter", kPlain}, {"desc", "own <desc>"}});
    root.append_child("other").append_attribute("keep") = "yes";
    AddMeasurement(root, {{"object", "V$SESSTAT"}, {"counter", kRate}, {"instance", kSession}});
    const std::string twoPicks = Put("two.xml", Serialised(root));

    pugi::xml_document nested;
    pugi::xml_node nestedRoot = nested.append_child("PerformanceMonitor");
    AddMonitorData(nestedRoot, role.name, role.password, Db().connect);
    AddMeasurement(nestedRoot.append_child("group"),
                   {{"object", "CUSTOM"}, {"counter", kCustom}, {"instance", Message(-95006)}});
    const std::string nestedPicks = Put("nested.xml", Serialised(nestedRoot));

    pugi::xml_document none;
    pugi::xml_node noneRoot = none.append_child("PerformanceMonitor");
    AddMonitorData(noneRoot, role.name, role.password, Db().connect);
    noneRoot.append_child("other").text() = "a < b & \"c\"";
    const std::string nonePicks = Put("none.xml", Serialised(noneRoot));

    // Three prepares in one process, each with a 1024-byte error buffer.
    auto run = Probe({"prepare", "L", twoPicks, Path("two.out"), "1024", "prepare", "L",
                      nestedPicks, Path("nested.out"), "1024", "prepare", "L", nonePicks,
                      Path("none.out"), "1024"});
    EXPECT_EQ(Lines(run.out, "prepare"),
              std::vector<std::string>(3, "prepare rc=0 error=<none> guard=ok result=set freed=null"));

    pugi::xml_document two;
    ASSERT_TRUE(two.load_string(Get("two.out").c_str())) << Get("two.out");
    std::vector<std::string> children;
    for (const pugi::xml_node child : two.document_element().children())
        children.push_back(child.name());
    // Input children monitorData, measurement, other, measurement come out as monitorData, other,
    // counter, counter: the measurements are removed and their counters appended at the end.
    EXPECT_EQ(children, (std::vector<std::string>{"monitorData", "other", "counter", "counter"}));
    auto attributes = [](const pugi::xml_node &node) {
        std::vector<std::pair<std::string, std::string>> list;
        for (const pugi::xml_attribute attribute : node.attributes())
            list.emplace_back(attribute.name(), attribute.value());
        return list;
    };
    const auto counters = two.document_element().children("counter");
    auto counter = counters.begin();
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    // Attribute order is id, OnlinePresentationName, desc, and a measurement's own desc is kept
    // verbatim.
    EXPECT_EQ(attributes(*counter),
              (Attributes{{"id", "1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0"},
                          {"OnlinePresentationName", Message(-95005, {kPlain + " (V$SYSSTAT )"})},
                          {"desc", "own <desc>"}}));
    ++counter;
    // Without a desc on the measurement, the counter gets the same fallback message the collection
    // documents use.
    EXPECT_EQ(attributes(*counter),
              (Attributes{{"id", "2SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 1 AND SID = 41"},
                          {"OnlinePresentationName",
                           Message(-95004, {kRate + " (V$SESSTAT " + kSession + ")"})},
                          {"desc", Message(-95003)}}));

    pugi::xml_document nestedOut;
    ASSERT_TRUE(nestedOut.load_string(Get("nested.out").c_str()));
    // A measurement under group stays where it is, yet its counter is appended directly under the
    // root.
    EXPECT_TRUE(nestedOut.select_node("/PerformanceMonitor/group/measurement"));
    EXPECT_EQ(attributes(nestedOut.select_node("/PerformanceMonitor/counter").node()),
              (Attributes{{"id", "1SELECT n FROM one_row"},
                          {"OnlinePresentationName",
                           Message(-95005, {kCustom + " (CUSTOM " + Message(-95006) + ")"})},
                          {"desc", kCustomDesc}}));
    // With no measurement, the output equals the input serialised raw, escapes included.
    EXPECT_EQ(Get("none.out"), Serialised(noneRoot));
}

TEST_F(XmlE2E, PreparationFailsBeforeConnectingOrWithTheLogonFailure) {
    Role role("xml_prepare_fail");
    ShapeLists(role);
    auto picks = [&](const std::string &password) {
        pugi::xml_document document;
        pugi::xml_node root = document.append_child("PerformanceMonitor");
        AddMonitorData(root, role.name, password, Db().connect);
        AddMeasurement(root, {{"object", "CUSTOM"}, {"counter", kCustom}});
        return Serialised(root);
    };
    const std::string good = Put("good.xml", picks(role.password));
    const std::string wrong = Put("wrong.xml", picks("wrong"));
    const std::string bad = Put("bad.xml", "<PerformanceMonitor><monitorData>");
    // Adds the custom counter by object, name and instance; it succeeds only while a connection is
    // in use.
    const std::vector<std::string> add = {"add", "CUSTOM", kCustom, Message(-95006)};
    // The good document connects first, so the later add can succeed only if the failed
    // bad-document prepares kept that connection.
    std::vector<std::string> steps = {"prepare", "L", good, Path("out"), "1024"};
    // A document that does not load fails at once: the connection in use stays.
    steps.insert(steps.end(), {"prepare", "L", bad, Path("out"), "1024"});
    steps.insert(steps.end(), add.begin(), add.end());
    // A one-byte buffer has room only for the terminator, hence the empty error text in
    // prepares[2].
    steps.insert(steps.end(), {"prepare", "L", bad, Path("out"), "1"});
    // A refused logon leaves no connection in use: the custom counter cannot be tested.
    steps.insert(steps.end(), {"prepare", "L", wrong, Path("out"), "1024"});
    steps.insert(steps.end(), add.begin(), add.end());
    auto run = Probe(steps);
    const auto prepares = Lines(run.out, "prepare");
    ASSERT_EQ(prepares.size(), 4u) << run.out;
    EXPECT_EQ(prepares[0], "prepare rc=0 error=<none> guard=ok result=set freed=null");
    EXPECT_EQ(prepares[1], "prepare rc=1 error=[Error Loading XML.] guard=ok result=untouched");
    EXPECT_EQ(prepares[2], "prepare rc=1 error=[] guard=ok result=untouched");
    const std::string logonFailed = Message(-95016, {"@"});
    EXPECT_EQ(prepares[3].rfind("prepare rc=1 error=[" + logonFailed.substr(0, logonFailed.find('@')), 0), 0u)
        << prepares[3];
    EXPECT_NE(prepares[3].find("ORA-01017"), std::string::npos) << prepares[3];
    EXPECT_NE(prepares[3].find("result=untouched"), std::string::npos);
    // The first add follows the bad documents and succeeds; the second follows the refused logon
    // and fails.
    EXPECT_EQ(Lines(run.out, "add"), (std::vector<std::string>{"add rc=0", "add rc=-1"}));
    // The XML calls turned message boxes off: the refused pick is not shown.
    EXPECT_EQ(run.err.find(Message(-95002) + ": "), std::string::npos) << run.err;
}

// Fields longer than 99 characters (a long password, a libpq connection string) are read
// whole from the monitor data.
TEST_F(XmlE2E, LongPasswordAndConnectionStringLogOn) {
    // A password of 60 + 3 + 60 = 123 characters, with escapables in the middle.
    Role role("xml_longpw", std::string(60, 'p') + "<&>" + std::string(60, 'q'));
    // The application name stays within the server's 63 characters: a longer one draws a
    // notice that is not what this test is about.
    const std::string connection = "host=" + Db().host + " port=" + Db().port +
                                   " dbname=" + Db().database +
                                   " sslmode=disable keepalives=1 application_name=dbgauge_" +
                                   std::string(50, 'x');
    // Confirms the connection string really is past 99 characters, or the test would prove
    // nothing.
    ASSERT_GT(connection.size(), 99u);
    pugi::xml_document picks;
    AddMonitorData(picks.append_child("PerformanceMonitor"), role.name, role.password, connection);
    auto run = Probe({"prepare", "L", Put("long.xml", Serialised(picks.document_element())),
                      Path("out"), "1024"});
    // Success shows both long values reached the logon whole.
    EXPECT_EQ(Lines(run.out, "prepare"),
              (std::vector<std::string>{"prepare rc=0 error=<none> guard=ok result=set freed=null"}));
}

// The reference host's loop: the collection document, a picks document made from its
// monitor data, the prepared counters, and watching them.
TEST_F(XmlE2E, ReferenceHostCollectsPreparesAndWatches) {
    Role role("xml_tools", "t<&>\"'pw");
    ShapeLists(role);
    // The configuration of the other tests, sampling every second.
    scenario_.WriteConfig("[V$ Monitor]\nSamplingRate=1\n" + kConfig.substr(kConfig.find('\n') + 1));
    // The password travels in the environment, never on a command line.
    scenario_.SetEnv("DBGAUGE_PASSWORD", role.password);
    // The logon arguments carry no password.
    const std::vector<std::string> logon = {"--server", Db().connect, "--user", role.name};
    auto args = [&](std::vector<std::string> first) {
        first.insert(first.end(), logon.begin(), logon.end());
        return first;
    };
    auto compact = scenario_.Run("dbgauge", args({"collection", "--compact"}));
    ASSERT_EQ(compact.exitCode, 0) << compact.err;
    auto full = scenario_.Run("dbgauge", args({"collection"}));
    ASSERT_EQ(full.exitCode, 0) << full.err;
    pugi::xml_document collected;
    ASSERT_TRUE(collected.load_string(full.out.c_str())) << full.out;
    // Both forms list the same five counters: two system, two session and one custom.
    EXPECT_EQ(collected.select_nodes("//counter[@id]").size(), 5u);
    ASSERT_TRUE(collected.load_string(compact.out.c_str())) << compact.out;
    EXPECT_EQ(collected.select_nodes("/PerformanceMonitor/object/counters/counter").size(), 5u);
    // The printed monitor data holds no password unless it is asked for: prepare and watch
    // take it from DBGAUGE_PASSWORD.
    const char *kPasswordValue = "/PerformanceMonitor/monitorData/prop[@name='password']";
    // Checks the compact output loaded last, which was printed without --with-password.
    EXPECT_EQ(std::string(collected.select_node(kPasswordValue).node().child_value("value")), "");
    auto kept = scenario_.Run("dbgauge", args({"collection", "--compact", "--with-password"}));
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    pugi::xml_document withPassword;
    ASSERT_TRUE(withPassword.load_string(kept.out.c_str())) << kept.out;
    EXPECT_EQ(std::string(withPassword.select_node(kPasswordValue).node().child_value("value")),
              role.password);

    pugi::xml_document picks;
    pugi::xml_node root = picks.append_child("PerformanceMonitor");
    // The picks reuse the printed monitor data, which has no password, so prepare must take it
    // from the environment.
    root.append_copy(collected.select_node("/PerformanceMonitor/monitorData").node());
    AddMeasurement(root, {{"object", "V$SYSSTAT"}, {"counter", kPlain}});
    AddMeasurement(root, {{"object", "CUSTOM"}, {"counter", kCustom}, {"instance", Message(-95006)}});
    auto prepared = scenario_.Run("dbgauge", {"prepare", Put("picks.xml", Serialised(root))});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    pugi::xml_document counters;
    ASSERT_TRUE(counters.load_string(prepared.out.c_str())) << prepared.out;
    EXPECT_EQ(counters.select_nodes("/PerformanceMonitor/counter").size(), 2u);

    // Watches the two prepared counters for three seconds in plain output.
    auto watched = scenario_.Run("dbgauge", {"watch", "--counters", Put("counters.xml", prepared.out),
                                             "--duration", "3", "--plain"});
    ASSERT_EQ(watched.exitCode, 0) << watched.err;
    const std::string plainName = Message(-95005, {kPlain + " (V$SYSSTAT )"});
    const std::string customName = Message(-95005, {kCustom + " (CUSTOM " + Message(-95006) + ")"});
    bool plainSampled = false, customSampled = false;
    // An empty prefix yields every line; each flag stays set once a matching line is seen.
    for (const std::string &line : LinesStartingWith(watched.out, "")) {
        // A plain line ends with the sample's value.
        auto endsWith = [&line](const std::string &end) {
            return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
        };
        // Statistic 0 samples 10 system-wide and the custom query samples 5.
        plainSampled = plainSampled || (line.find(plainName) != std::string::npos && endsWith(" 10"));
        customSampled = customSampled || (line.find(customName) != std::string::npos && endsWith(" 5"));
    }
    EXPECT_TRUE(plainSampled) << watched.out;
    EXPECT_TRUE(customSampled) << watched.out;
    // The run's details name the document's logon when the command line gives none.
    EXPECT_NE(watched.out.find("Run: " + Db().connect + " as " + role.name), std::string::npos)
        << watched.out;
    // None of these runs' output or error text may contain the password; the --with-password run
    // is left out.
    for (const std::string &text : {compact.out, compact.err, full.out, full.err, prepared.out,
                                    prepared.err, watched.out, watched.err})
        EXPECT_EQ(text.find(role.password), std::string::npos) << text;

    // Documents that give the verbs nothing to work with.
    auto empty = scenario_.Run("dbgauge", {"prepare", "-"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "prepare: Error Loading XML.\n");
    // These picks hold measurements but no counter with an id, so watch has nothing to sample.
    auto nothing = scenario_.Run("dbgauge", {"watch", "--counters", Put("none.xml", Serialised(root)),
                                             "--duration", "1"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_NE(nothing.err.find("holds no counter element with an id"), std::string::npos)
        << nothing.err;
}

} // namespace
