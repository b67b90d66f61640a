// The document reader: result code texts, loading, reading logon properties, and counter
// preparation with a describer of the test's own.
#include "xml/escape.h"
#include "xml/host_text.h"
#include "xml/xml_document.h"
#include "xml/xml_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unit tests of the XML layer: ErrorText's text for each result code, EscapeXml against a
// reference built from plain replacements, and XmlDocument's LoadXml, ReadLogonProperties and
// PrepareCounters. Most cases make a fresh XmlDocument, since a failure's lastError stays set
// after later successes and would carry into the next case. Output parameters start with marker
// values, so each test sees whether a call wrote them. PrepareCounters is driven with
// EchoDescriber, whose results spell out its arguments, so the expected texts show what was read
// from each measurement.
TEST(XmlErrorText, OwnTextsThenDispatchNumbersThenUnknownCodes) {
    struct Case {
        uint32_t code;
        std::string text;
    };
    // The numbered cases follow the low 16 bits minus 0x200: 0x1234 is 4660, less 512 gives 4148,
    // and 0xFFFF gives 65023; 0x80040200 itself and codes outside that range fall to Unknown error
    // with the code in hex, e.g. 0x1.
    const std::vector<Case> cases = {
        {0x8007000EU, "There is not enough memory to hold the XML document."},
        {0x80004005U, "The XPath query could not be evaluated."},
        {0x80040205U, "IDispatch error #5"},
        {0x80041234U, "IDispatch error #4148"},
        {0x80040201U, "IDispatch error #1"},
        {0x8004FFFFU, "IDispatch error #65023"},
        {0x80040200U, "Unknown error 0x80040200"},
        {0x80050000U, "Unknown error 0x80050000"},
        {0x8000FFFFU, "Unknown error 0x8000FFFF"},
        {0x00000001U, "Unknown error 0x1"},
    };
    for (const Case &c : cases) {
        const std::string text = ErrorText(static_cast<XmlResult>(c.code));
        EXPECT_EQ(text, c.text) << std::hex << c.code;
        // The formatted fallbacks fit in a 32-byte buffer.
        if (text.rfind("IDispatch", 0) == 0 || text.rfind("Unknown", 0) == 0) {
            // The longest fallback here, "Unknown error 0x80050000", is 24 characters; 31 leaves
            // room in 32 bytes for the terminating NUL.
            EXPECT_LE(text.size(), 31u);
        }
    }
}

// The five replacements made one after another over the whole text, ampersand first.
std::string ReplacedInTurn(std::string text) {
    // Ampersand goes first so that the ampersands the later steps insert are not escaped again.
    const std::pair<std::string, std::string> steps[] = {
        {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"}};
    for (const auto &[from, to] : steps) {
        // The search resumes past the inserted text, so "&amp;" is never scanned again for its own
        // ampersand: "&&" becomes "&amp;&amp;", not a longer chain.
        for (size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST(EscapeXml, SameAsTheFiveReplacementsInTurn) {
    // The texts cover the empty string, already escaped input, each special character doubled,
    // multi-byte UTF-8 and an embedded NUL, given a length of 8 so the string keeps it.
    const std::vector<std::string> texts = {
        "",          "plain text",       "a<b>c",      "&lt; already escaped", "\"both\" 'quotes'",
        "&&<<>>''\"\"", "tab\tline\nfeed", "\xc3\xa9t\xc3\xa9 & co", std::string("nul\0byte", 8)};
    for (const std::string &text : texts)
        EXPECT_EQ(EscapeXml(text), ReplacedInTurn(text)) << text;
    // An existing entity is not recognised: its ampersand is escaped like any other.
    EXPECT_EQ(EscapeXml("&lt;"), "&amp;lt;");
    EXPECT_EQ(EscapeXml("'\""), "&apos;&quot;");
}

TEST(XmlDocumentLoad, TextsThatAreNotOneWellFormedDocumentFail) {
    // Besides broken markup, the list holds a CDATA section before the root, a NUL by reference,
    // an undeclared entity, a duplicate attribute and an entity declared in a DOCTYPE.
    const std::vector<std::string> refused = {
        "",          "   ",          "not xml at all", "<a>",         "<a></b>",
        "<a/><b/>", "text<a/>",      "<a/>text",       "<![CDATA[x]]><a/>", "<?xml version=\"1.0\"?>",
        "<a b=\"1></a>", "<a>ab&#0;cd</a>", "<a>&u;</a>", "<a b=\"1\" b=\"2\"/>",
        "<!DOCTYPE a [<!ENTITY u \"x\">]><a>&u;</a>"};
    for (const std::string &text : refused) {
        XmlDocument document;
        EXPECT_FALSE(document.LoadXml(text.c_str())) << text;
        EXPECT_EQ(document.lastError(), "Error Loading XML.") << text;
    }
    XmlDocument document;
    // A null pointer is refused with the same text as a bad document.
    EXPECT_FALSE(document.LoadXml(nullptr));
    EXPECT_EQ(document.lastError(), "Error Loading XML.");
    // A failure is kept until the next one: success never clears it.
    EXPECT_TRUE(document.LoadXml("<?xml version=\"1.0\" ?>\n<!-- c --><a/>\n"));
    EXPECT_EQ(document.lastError(), "Error Loading XML.");
}

TEST(XmlDocumentLoad, OperationsWithoutALoadedDocumentFailWithoutAText) {
    XmlDocument document;
    std::string value = "kept";
    // The value keeps its old text and lastError stays empty: failing for want of a document is
    // not a load error.
    EXPECT_FALSE(document.ReadPropValue("/Properties/prop", value));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(document.GetAttribute(pugi::xml_node(), "a", value));
    EXPECT_FALSE(document.SetAttribute(pugi::xml_node(), "a", value));
    EXPECT_EQ(document.lastError(), "");
}

// A case can rename the root to check that the query is tied to the root's name.
std::string Properties(const std::string &props, const std::string &root = "Properties") {
    return "<" + root + ">" + props + "</" + root + ">";
}

std::string Prop(const std::string &name, const std::string &valueXml) {
    return "<prop name=\"" + name + "\">" + valueXml + "</prop>";
}

TEST(XmlDocumentProperties, ValuesAsTheQueriesFindThem) {
    struct Case {
        std::string name, text;
        LogonProperties expected;
    };
    const std::vector<Case> cases = {
        {"all three",
         Properties(Prop("serverName", "<value>db</value>") + Prop("userName", "<value>u</value>") +
                    Prop("password", "<value>p</value>")),
         {"u", "p", "db"}},
        {"missing server, value without text",
         Properties(Prop("userName", "<value>u</value>") + Prop("password", "<value/>")),
         {"u", "", ""}},
        {"prop without a value child", Properties(Prop("password", "<other>x</other>")), {"", "", ""}},
        {"another root", Properties(Prop("userName", "<value>u</value>"), "Props"), {"", "", ""}},
        {"props below the root are not props of the root",
         Properties("<group>" + Prop("userName", "<value>u</value>") + "</group>"),
         {"", "", ""}},
        {"the first of two props of one name",
         Properties(Prop("password", "<value>first</value>") + Prop("password", "<value>second</value>")),
         {"", "first", ""}},
        {"all text below the value, entities and CDATA read",
         Properties(Prop("password", "<value>a<b>b<c>c</c></b>&lt;&amp;<![CDATA[<x>]]>d</value>")),
         {"", "abc<&<x>d", ""}},
        {"blanks are a value", Properties(Prop("password", "<value>  </value>")), {"", "  ", ""}},
        {"name compared exactly", Properties(Prop("UserName", "<value>u</value>")), {"", "", ""}},
    };
    for (const Case &c : cases) {
        XmlDocument document;
        // Starting every field at "old" shows that ReadLogonProperties assigns all three, writing
        // an empty string where no prop matched, as in the missing-server case.
        LogonProperties read{"old", "old", "old"};
        ASSERT_TRUE(document.ReadLogonProperties(c.text.c_str(), PropertiesQueryBase(), read))
            << c.name << ": " << document.lastError();
        // LogonProperties initialises as user, password, server, the order the expected values are
        // listed in.
        EXPECT_EQ(read.user, c.expected.user) << c.name;
        EXPECT_EQ(read.password, c.expected.password) << c.name;
        EXPECT_EQ(read.server, c.expected.server) << c.name;
    }
}

TEST(XmlDocumentProperties, DeclaredEncodingsAreReadAsUtf8) {
    const std::string text = Properties(Prop("password", "<value>caf\xe9</value>"));
    // The Latin-1 byte E9 becomes the UTF-8 bytes C3 A9, &#233; and &#x20AC; become their UTF-8
    // forms, and a UTF-8 byte-order mark before the declaration is skipped.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + text, "caf\xc3\xa9"},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?>" + text, "caf\xc3\xa9"},
        {Properties(Prop("password", "<value>caf\xc3\xa9 &#233;&#x20AC;</value>")),
         "caf\xc3\xa9 \xc3\xa9\xe2\x82\xac"},
        {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?>" +
             Properties(Prop("password", "<value>bom</value>")),
         "bom"}};
    for (const auto &[text, expected] : cases) {
        XmlDocument document;
        LogonProperties read;
        ASSERT_TRUE(document.ReadLogonProperties(text.c_str(), PropertiesQueryBase(), read))
            << document.lastError();
        EXPECT_EQ(read.password, expected);
    }
}

// A byte string ends at its first NUL byte, so it cannot carry UTF-16: a text with a
// UTF-16 byte-order mark is not loaded, and nothing after its first NUL byte is read.
TEST(XmlDocumentProperties, Utf16IsNotLoadedAndTheTextEndsAtItsFirstNul) {
    auto utf16 = [](const std::string &ascii, bool bigEndian) {
        // Each ASCII character is paired with a NUL on the side the byte order calls for, and two
        // NULs end the text.
        std::string text = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (char c : ascii)
            text += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return text + std::string(2, '\0');
    };
    const std::string ascii = Properties(Prop("password", "<value>wide</value>"));
    // Read through c_str, the little-endian text is \xff\xfe< and the big-endian one only
    // \xfe\xff; the third case is a mark followed by one letter.
    for (const std::string &text : {utf16(ascii, false), utf16(ascii, true),
                                    std::string("\xff\xfex\0", 4)}) {
        XmlDocument document;
        LogonProperties read{"kept", "kept", "kept"};
        EXPECT_FALSE(document.ReadLogonProperties(text.c_str(), PropertiesQueryBase(), read));
        EXPECT_EQ(document.lastError(), "Error Loading XML.");
        // A refused load leaves the logon fields as they were.
        EXPECT_EQ(read.password, "kept");
    }
    // The little-endian text stops after the mark and '<': 3 bytes.
    EXPECT_EQ(HostTextLength(utf16("<a/>", false).c_str()), 3u);
    EXPECT_EQ(HostTextLength(nullptr), 0u);
    // What follows the first NUL byte is not part of the document.
    const std::string cut = std::string("<a/>\0<b/>", 8);
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(cut.c_str()));
}

// Describes a measurement by its own attributes, so that the test sees what was read.
class EchoDescriber final : public MeasurementDescriber {
public:
    CounterAttributes Describe(const std::string &object, const std::string &counter,
                               const std::string &instance,
                               const std::string &description) const override {
        // The id joins the three names, the display name shows counter and object, and an empty
        // description becomes "described " plus the counter, so the expected text shows which
        // values came from the document.
        return {"1" + object + "/" + counter + "/" + instance, counter + " (" + object + ")",
                description.empty() ? "described " + counter : description};
    }
};

TEST(XmlDocumentPrepare, MeasurementsBecomeCountersAppendedToTheRoot) {
    struct Case {
        std::string name, text, expected;
    };
    // Measurements that are children of the root are removed, and a counter for each measurement
    // is appended after the root's remaining children, in document order. A measurement deeper
    // down stays yet still gets a counter at the root. Missing attributes read as empty, as the
    // ids "1O/c2/" and "1/n/" show. Declaration and comments outside the root are dropped.
    const std::vector<Case> cases = {
        {"two measurements and another element",
         "<root><measurement object=\"O\" counter=\"c1\" instance=\"i1\" desc=\"d1\"/>"
         "<other keep=\"1\">text</other>"
         "<measurement object=\"O\" counter=\"c2\"/></root>",
         "<root><other keep=\"1\">text</other>"
         "<counter id=\"1O/c1/i1\" OnlinePresentationName=\"c1 (O)\" desc=\"d1\"/>"
         "<counter id=\"1O/c2/\" OnlinePresentationName=\"c2 (O)\" desc=\"described c2\"/>"
         "</root>"},
        {"a nested measurement stays and still gets its counter",
         "<root><group><measurement counter=\"n\"/></group></root>",
         "<root><group><measurement counter=\"n\"/></group>"
         "<counter id=\"1/n/\" OnlinePresentationName=\"n ()\" desc=\"described n\"/></root>"},
        {"a measurement inside a measurement is converted after its parent",
         "<root><measurement counter=\"outer\"><measurement counter=\"inner\"/></measurement></root>",
         "<root><counter id=\"1/outer/\" OnlinePresentationName=\"outer ()\" desc=\"described outer\"/>"
         "<counter id=\"1/inner/\" OnlinePresentationName=\"inner ()\" desc=\"described inner\"/>"
         "</root>"},
        {"no measurements: the root element as loaded, without its declaration",
         "<?xml version=\"1.0\"?>\n<!-- note --><root a=\"&lt;&amp;&quot;'\"><!-- inner -->"
         "<x>&lt;t&gt;</x></root>",
         "<root a=\"&lt;&amp;&quot;'\"><!-- inner --><x>&lt;t&gt;</x></root>"},
        {"the root element is never one of the measurements",
         "<measurement counter=\"root\"><measurement counter=\"child\"/></measurement>",
         "<measurement counter=\"root\"><counter id=\"1/child/\" OnlinePresentationName=\"child ()\" "
         "desc=\"described child\"/></measurement>"},
        {"values are escaped by the writer",
         "<root><measurement object=\"&lt;&amp;&quot;\" counter=\"'\"/></root>",
         "<root><counter id=\"1&lt;&amp;&quot;/'/\" OnlinePresentationName=\"' (&lt;&amp;&quot;)\" "
         "desc=\"described '\"/></root>"},
    };
    for (const Case &c : cases) {
        XmlDocument document;
        std::string result;
        ASSERT_TRUE(document.PrepareCounters(c.text.c_str(), EchoDescriber(), result))
            << c.name << ": " << document.lastError();
        EXPECT_EQ(result, c.expected) << c.name;
    }
    XmlDocument document;
    std::string result = "untouched";
    // A load failure returns false, sets lastError and leaves the result as it was.
    EXPECT_FALSE(document.PrepareCounters("<root>", EchoDescriber(), result));
    EXPECT_EQ(document.lastError(), "Error Loading XML.");
    EXPECT_EQ(result, "untouched");
}

} // namespace
