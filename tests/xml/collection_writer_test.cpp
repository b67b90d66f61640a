// The collection documents byte for byte, written from objects whose lists are given.
#include "monitor/browse_record.h"
#include "support/message_ids.h"
#include "tests/xml/catalogue.h"
#include "tests/xml/fed_objects.h"
#include "xml/collection_writer.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using xml_test::CatalogueText;
using xml_test::Fed;
using xml_test::Lists;
using xml_test::NamedObject;

// Checks the text WriteCollection produces for a fixed set of performance objects in both
// collection forms, and checks that names of any bytes survive a parse. The fixture builds three
// objects over one OfflineSources, so every object reads the same ConfigResults, whose
// descriptions and rate marks decide each counter's desc and display text. Each test writes
// objects_ with a logon of user, password and server. It then either compares the whole text byte
// for byte or reads it back with pugixml. Tests that need other objects clear objects_ and push
// their own before writing.
class CollectionWriter : public ::testing::Test {
protected:
    // Registered once for the suite, because the expected fallback descriptions come from this
    // catalogue through CatalogueText.
    static void SetUpTestSuite() { ASSERT_TRUE(xml_test::RegisterCatalogue(XML_TEST_CATALOGUE)); }

    void SetUp() override {
        // The description holds every character that needs escaping plus an already escaped
        // entity, which the expected text shows escaped again as &amp;lt;.
        sources_.config.setDescription("a<b", "less < amp & quotes \" ' entity &lt;");
        // Marking c&d as a rate adds " per second" to its display names; with no description set,
        // it gets the catalogue's default description.
        sources_.config.addRate("c&d");
        // Two counters and no instances: V$SYSSTAT's lines carry an empty instance in the display
        // name, as in "a&lt;b (V$SYSSTAT )".
        const Lists statistics{{"a<b", "c&d"}, {}};
        objects_.push_back(std::make_unique<Fed<CVSYSSTATInfo>>(sources_, statistics));
        // V$SESSTAT gets the same counters and two instances, the first holding both quote
        // characters to exercise attribute escaping.
        objects_.push_back(std::make_unique<Fed<CVSESSTATInfo>>(
            sources_, Lists{statistics.counters, {"7/u'\"/t/p", "8/x/y/z"}}));
        // An object with no lists still writes its element, empty in the full form and with empty
        // instances and counters in the compact one.
        objects_.push_back(std::make_unique<NamedObject>("EMPTY", sources_, Lists{}));
    }

    std::string Write(CollectionForm form) {
        TextBuffer out;
        // The three logon texts are user, password and server in that order, as the userName,
        // password and serverName props of kMonitorData show.
        WriteCollection(out, form, objects_, sources_.config, {"u&", "p<w\"", "host=h port=1"});
        // The text is copied into a std::string before the buffer that Release returned is given
        // to std::free.
        char *text = out.Release();
        std::string written = text;
        std::free(text);
        return written;
    }

    xml_test::OfflineSources sources_;
    ObjectList objects_;
};

// The closing part shared by both forms: the logon props with their values escaped, then the end
// of the root element.
const std::string kMonitorData =
    "<monitorData>\n"
    "<prop name=\"userName\"><value>u&amp;</value></prop>"
    "<prop name=\"password\"><value>p&lt;w&quot;</value></prop>"
    "<prop name=\"serverName\"><value>host=h port=1</value></prop>"
    "</monitorData>\n"
    "</PerformanceMonitor>\n";

// The expected ids carry the counter's position as STATISTIC# and, for V$SESSTAT, the instance's
// leading number as SID, e.g. 7 for the instance "7/u'\"/t/p".
TEST_F(CollectionWriter, FullFormOneLinePerObjectInstanceAndCounter) {
    const std::string fallback = CatalogueText(msg::kDefaultDescription);
    const std::string escapedDesc = "less &lt; amp &amp; quotes &quot; &apos; entity &amp;lt;";
    // Attributes come in the order id, name, desc, OnlinePresentationName, one counter element per
    // row.
    auto line = [&](const std::string &id, const std::string &counter, const std::string &desc,
                    const std::string &display) {
        return "<counter id=\"" + id + "\" name=\"" + counter + "\" desc=\"" + desc +
               "\" OnlinePresentationName=\"" + display + "\"/>\n";
    };
    const std::string expected =
        "<?xml version=\"1.0\" ?>\n"
        "<PerformanceMonitor>\n"
        "<object class=\"object\" name=\"V$SYSSTAT\">\n" +
        line("1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0", "a&lt;b", escapedDesc,
             "a&lt;b (V$SYSSTAT )") +
        line("2SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 1", "c&amp;d", fallback,
             "c&amp;d (V$SYSSTAT ) per second") +
        "</object><object class=\"object\" name=\"V$SESSTAT\">\n"
        "<object class=\"instance\" name=\"7/u&apos;&quot;/t/p\">\n" +
        line("1SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 0 AND SID = 7", "a&lt;b", escapedDesc,
             "a&lt;b (V$SESSTAT 7/u&apos;&quot;/t/p)") +
        line("2SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 1 AND SID = 7", "c&amp;d", fallback,
             "c&amp;d (V$SESSTAT 7/u&apos;&quot;/t/p) per second") +
        "</object><object class=\"instance\" name=\"8/x/y/z\">\n" +
        line("1SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 0 AND SID = 8", "a&lt;b", escapedDesc,
             "a&lt;b (V$SESSTAT 8/x/y/z)") +
        line("2SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = 1 AND SID = 8", "c&amp;d", fallback,
             "c&amp;d (V$SESSTAT 8/x/y/z) per second") +
        "</object></object><object class=\"object\" name=\"EMPTY\">\n"
        "</object>" +
        kMonitorData;
    EXPECT_EQ(Write(CollectionForm::Full), expected);
}

TEST_F(CollectionWriter, CompactFormListsInstancesThenCounters) {
    const std::string fallback = CatalogueText(msg::kDefaultDescription);
    // The counter list is the same for every object, so it is built once and repeated; V$SYSSTAT,
    // with no instances, still gets an empty instances element.
    const std::string counters =
        "<counters>\n"
        "<counter name=\"a&lt;b\" desc=\"less &lt; amp &amp; quotes &quot; &apos; entity "
        "&amp;lt;\"/>\n"
        "<counter name=\"c&amp;d\" desc=\"" +
        fallback +
        "\"/>\n"
        "</counters>\n";
    const std::string expected =
        "<?xml version=\"1.0\" ?>\n"
        "<PerformanceMonitor>\n"
        "<object class=\"object\" name=\"V$SYSSTAT\">\n"
        "<instances>\n</instances>\n" +
        counters +
        "</object><object class=\"object\" name=\"V$SESSTAT\">\n"
        "<instances>\n"
        "<instance name=\"7/u&apos;&quot;/t/p\"/>\n"
        "<instance name=\"8/x/y/z\"/>\n"
        "</instances>\n" +
        counters +
        "</object><object class=\"object\" name=\"EMPTY\">\n"
        "<instances>\n</instances>\n<counters>\n</counters>\n"
        "</object>" +
        kMonitorData;
    EXPECT_EQ(Write(CollectionForm::Compact), expected);
}

// Whatever bytes the names hold, the document parses and gives them back.
TEST_F(CollectionWriter, DocumentsReadBackToTheTextsWritten) {
    // Holds markup characters, an entity, the CDATA end marker, a comment and a two-byte UTF-8
    // letter; it serves as object name, counter, instance and every logon field.
    const std::string hostile = "<&>'\" &amp; ]]> <!-- x --> \xc3\xa9";
    objects_.clear();
    objects_.push_back(std::make_unique<NamedObject>(hostile, sources_, Lists{{hostile}, {hostile}}));
    for (CollectionForm form : {CollectionForm::Full, CollectionForm::Compact}) {
        TextBuffer out;
        WriteCollection(out, form, objects_, sources_.config, {hostile, hostile, hostile});
        pugi::xml_document document;
        const std::string text(out.view());
        // A parse failure prints the whole written text.
        ASSERT_TRUE(document.load_string(text.c_str())) << text;
        const pugi::xml_node root = document.child("PerformanceMonitor");
        EXPECT_EQ(std::string(root.child("object").attribute("name").value()), hostile);
        for (const pugi::xml_node prop : root.child("monitorData").children("prop"))
            EXPECT_EQ(std::string(prop.child_value("value")), hostile);
        // The first counter in document order, the only one since each list holds a single name.
        const pugi::xpath_node counter = root.select_node("//counter");
        EXPECT_EQ(std::string(counter.node().attribute("name").value()), hostile);
        if (form == CollectionForm::Full) {
            // Only the full form writes ids; NamedObject builds its statement from counter and
            // instance, here the same text twice.
            EXPECT_EQ(std::string(counter.node().attribute("id").value()),
                      "1SELECT " + hostile + " FROM " + hostile);
        }
    }
}

// Display names are those of browsing, for names near and past the length they are cut
// to and for names holding unusual bytes.
TEST_F(CollectionWriter, DisplayNamesAreThoseOfBrowsing) {
    // The 240- and 520-character names sit near and past the cut length; the last two hold control
    // bytes and printf-style percent sequences.
    const std::vector<std::string> counters = {"short", std::string(240, 'c'), std::string(520, 'l'),
                                               "ctl\x01\x02\x03\x04", "pct %1 %%"};
    const std::vector<std::string> instances = {"", "i", std::string(260, 'i'), "\x01\x02\x03\x04"};
    // Only the 240-character counter is a rate, so the comparison covers display names both with
    // and without the rate suffix.
    sources_.config.addRate(counters[1]);
    objects_.clear();
    objects_.push_back(std::make_unique<NamedObject>("OBJ", sources_, Lists{counters, instances}));
    TextBuffer out;
    WriteCollection(out, CollectionForm::Full, objects_, sources_.config, {});
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(std::string(out.view()).c_str()));
    std::vector<std::string> written, expected;
    for (const pugi::xpath_node &line : document.select_nodes("//counter"))
        written.push_back(line.node().attribute("OnlinePresentationName").value());
    // The full form writes counters grouped by instance, so the expected names are built instance
    // by instance, counter by counter: 4 instances times 5 counters give 20 names.
    for (const std::string &instance : instances) {
        for (const std::string &counter : counters)
            expected.push_back(PresentationName(sources_.config.isRate(counter), "OBJ", counter, instance));
    }
    EXPECT_EQ(written, expected);
}

} // namespace
