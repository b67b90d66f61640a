// What the document reader loads, judged against a strict XML reader: every document of
// the table is given to XmlDocument::LoadXml and to `xmllint --noout`, and both must
// reach the verdict the table states. The documents that xmllint accepts and we refuse
// on purpose (document type declarations, encodings we do not read, UTF-16) are a table
// of their own.
#include "xml/well_formed.h"
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs each table of documents through two readers, xmllint on a temporary file and
// XmlDocument::LoadXml, and compares both verdicts with the one the table states. Case pairs a
// label, printed when a check fails, with the document's bytes. The fixture fails each test at
// once when xmllint cannot be run, so a missing tool is never taken for a refusal. A separate test
// checks deep nesting against IsWellFormedXml alone.
struct Case {
    const char *name;
    std::string text;
};

// xmllint's verdict on the bytes of text, read from a file (no network).
bool XmllintAccepts(const std::string &text) {
    // mkstemp replaces the trailing XXXXXX in place, which is why the path is held in a mutable
    // string.
    std::string path = (std::filesystem::temp_directory_path() / "dbgauge-wf-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        ADD_FAILURE() << "cannot create " << path;
    // Only the name is kept; the bytes go through a binary stream so that NUL and every other byte
    // reach the file unchanged.
    close(fd);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // --nonet keeps xmllint from fetching anything and its messages are discarded; std::system
    // gives 0 only when xmllint exits with success.
    const int status = std::system(("xmllint --noout --nonet '" + path + "' 2>/dev/null").c_str());
    // The file is removed whatever the verdict.
    std::filesystem::remove(path);
    return status == 0;
}

// Our verdict: the text as a host passes it (it ends at its first NUL byte), loaded; a
// refusal gives the load error.
bool WeAccept(const std::string &text) {
    XmlDocument document;
    // c_str hands over the bytes up to the first NUL, as a host would: for the UTF-16LE case of
    // kRefusedByChoice only \xFF\xFE< reaches LoadXml, while xmllint reads all 10 bytes.
    const bool loaded = document.LoadXml(text.c_str());
    if (!loaded) {
        // Every refusal must also carry this exact text, not only return false.
        EXPECT_EQ(document.lastError(), "Error Loading XML.") << text;
    }
    return loaded;
}

class WellFormed : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("xmllint --version >/dev/null 2>&1"), 0)
            << "xmllint is needed (package libxml2-utils: scripts/setup.sh installs it)";
    }
};

// Both readers must accept these, including Latin-1 bytes under a declared ISO-8859-1 or latin1
// encoding and references up to &#x10FFFF;.
const std::vector<Case> kAccepted = {
    {"an empty element", "<a/>"},
    {"declaration", "<?xml version=\"1.0\"?><a/>"},
    {"full declaration, single quotes, blanks",
     "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<a/>\n"},
    {"version 1.1 by the 1.0 grammar", "<?xml version=\"1.1\"?><a/>"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>"},
    {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"},
    {"latin1 declared", "<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xE9</a>"},
    {"comments and PIs beside the root",
     "<!-- c --><?pi data?>\n<a><?t?><!----><!-- - --></a><!-- after -->\n"},
    {"a stylesheet PI", "<?xml-stylesheet href=\"x\"?><a/>"},
    {"the five entities and character references",
     "<a b=\"&lt;&gt;&amp;&apos;&quot;\">&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x10FFFF;&#9;</a>"},
    {"C1 controls and DEL are characters", "<a>\xC2\x85&#128;\x7F</a>"},
    {"CDATA with markup characters", "<a><![CDATA[<&]>]]></a>"},
    {"multi-byte text", "<a>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</a>"},
    {"multi-byte names", "<\xC3\xA9l attr\xC2\xB7x=\"v\" _b-c.d=\"\"/>"},
    {"blanks only", "<a>\t\r\n</a>"},
    {"> and ]] in text and attribute", "<a b=\"x>y\">]] x]>y</a>"},
    {"nested elements, blanks in end tags", "<a><b/><c>t</c ></a >"},
    {"namespace prefixes are names", "<ns:a xmlns:ns=\"u\" ns:b=\"1\"/>"},
    {"single-quoted value with a double quote", "<a b='\"'/>"},
};

// Both readers must refuse these: bad characters raw or by reference, broken markup, misplaced or
// malformed declarations, and empty or blank input.
const std::vector<Case> kRefused = {
    {"UTF-16 byte-order mark in a byte string", "\xFF\xFEx"},
    {"NUL by reference", "<a>ab&#0;cd</a>"},
    {"NUL by hex reference in an attribute", "<a b=\"ab&#x0;cd\"/>"},
    {"bare ampersand", "<a>a & b</a>"},
    {"reference without semicolon", "<a>&amp</a>"},
    {"empty references", "<a>&#;&#x;</a>"},
    {"control character", "<a>\x01</a>"},
    {"escape character in an attribute", "<a b=\"\x1B[2J\"/>"},
    {"control character by reference", "<a>&#27;</a>"},
    {"invalid byte", "<a>\xFF</a>"},
    {"cut sequence", "<a>\xC3</a>"},
    {"overlong form", "<a>\xC0\xAF</a>"},
    {"surrogate", "<a>\xED\xA0\x80</a>"},
    {"above U+10FFFF", "<a>\xF4\x90\x80\x80</a>"},
    {"U+FFFE", "<a>\xEF\xBF\xBE</a>"},
    {"U+FFFE by reference", "<a>&#xFFFE;</a>"},
    {"surrogate by reference", "<a>&#xD800;</a>"},
    {"reference above U+10FFFF", "<a>&#1114112;</a>"},
    {"duplicate attribute", "<a b=\"1\" b=\"2\"/>"},
    {"undeclared entity", "<a>&u;</a>"},
    {"< in an attribute value", "<a b=\"<\"/>"},
    {"empty", ""},
    {"blanks", "   "},
    {"declaration only", "<?xml version=\"1.0\"?>"},
    {"unclosed element", "<a>"},
    {"mismatched end tag", "<a></b>"},
    {"two root elements", "<a/><b/>"},
    {"text before the root", "text<a/>"},
    {"text after the root", "<a/>text"},
    {"unterminated attribute", "<a b=\"1></a>"},
    {"unquoted attribute", "<a b=1/>"},
    {"attributes without a blank between", "<a b=\"1\"c=\"2\"/>"},
    {"name starting with a digit", "<1a/>"},
    {"-- inside a comment", "<a><!-- x -- y --></a>"},
    {"comment ending in ---", "<a><!-- x ---></a>"},
    {"]]> in text", "<a>]]></a>"},
    {"unterminated CDATA", "<a><![CDATA[x]]</a>"},
    {"declaration after the start", " <?xml version=\"1.0\"?><a/>"},
    {"declaration after the root", "<a/><?xml version=\"1.0\"?>"},
    {"PI target XmL", "<a/><?XmL x?>"},
    {"declaration without a version", "<?xml encoding=\"UTF-8\"?><a/>"},
    {"version 2.0", "<?xml version=\"2.0\"?><a/>"},
    {"UTF-16 declared in a byte string", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
    {"declaration inside an element", "<a><!DOCTYPE a></a>"},
    {"unterminated PI", "<?pi <a/>"},
};

// xmllint reads these; we refuse them by choice (see docs/xml.md).
const std::vector<Case> kRefusedByChoice = {
    {"document type declaration", "<!DOCTYPE a><a/>"},
    {"declared internal entity", "<!DOCTYPE a [<!ENTITY u \"x\">]><a>&u;</a>"},
    {"default attribute from a DTD", "<!DOCTYPE a [<!ATTLIST a b CDATA \"d\">]><a/>"},
    {"another code page declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>"},
    {"US-ASCII declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>"},
    {"UTF-16LE with its byte-order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
};

TEST_F(WellFormed, AcceptedByUsAndByAStrictReader) {
    for (const Case &c : kAccepted) {
        EXPECT_TRUE(XmllintAccepts(c.text)) << "xmllint refuses: " << c.name;
        EXPECT_TRUE(WeAccept(c.text)) << "we refuse: " << c.name;
    }
}

TEST_F(WellFormed, RefusedByUsAndByAStrictReader) {
    for (const Case &c : kRefused) {
        EXPECT_FALSE(XmllintAccepts(c.text)) << "xmllint accepts: " << c.name;
        EXPECT_FALSE(WeAccept(c.text)) << "we accept: " << c.name;
    }
}

TEST_F(WellFormed, DocumentTypesAndOtherEncodingsAreRefusedByChoice) {
    for (const Case &c : kRefusedByChoice) {
        EXPECT_TRUE(XmllintAccepts(c.text)) << "xmllint refuses: " << c.name;
        EXPECT_FALSE(WeAccept(c.text)) << "we accept: " << c.name;
    }
}

// Deep nesting is judged without recursion.
TEST(WellFormedDepth, AMillionNestedElements) {
    // Each level adds seven bytes, "<a>" and "</a>", so the text is 7,000,000 bytes long.
    const size_t depth = 1000000;
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<a>";
    for (size_t i = 0; i < depth; ++i)
        text += "</a>";
    // The std::string is passed whole to the checker, not through LoadXml.
    EXPECT_TRUE(IsWellFormedXml(text));
    // Dropping the final '>' leaves the outermost end tag unterminated, so the same depth must now
    // be refused.
    text.pop_back();
    EXPECT_FALSE(IsWellFormedXml(text));
}

} // namespace
