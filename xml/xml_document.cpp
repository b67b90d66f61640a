/*
 * Loads, checks and reads the XML document that the entry points hand in, using pugixml
 * underneath. LoadXml converts the host's text to UTF-8 and refuses it unless IsWellFormedXml
 * accepts it; only then does pugixml parse it. ReadPropValue runs an XPath query and gathers the
 * text under the selected node's "value" child. ReadLogonProperties chains a load with three such
 * reads. Every failure ends in lastError_, either through RecordError or the fixed load text, and
 * bad_alloc and XPath exceptions are caught inside each method.
 */
#include "xml/xml_document.h"

#include "xml/host_text.h"
#include "xml/node_walk.h"
#include "xml/well_formed.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// One fixed text covers every refused or unparsable text, whether conversion, the well-formedness
// check or the parser turned it down.
constexpr const char *kNotLoaded = "Error Loading XML.";

// Comments, processing instructions and text are kept as they were written, so that a
// rewritten document says what it said; a "value" element holding only blanks keeps
// them (a password may be blanks). The text has passed IsWellFormedXml before it is
// parsed, so the parser's leniency never decides what a document means.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata_single;

// All text below node, in document order.
std::string TextBelow(pugi::xml_node node) {
    std::string text;
    // Only character data and CDATA count, so comments and processing instructions kept by
    // parse_full add nothing: "<value>a<!--x--><b>c</b></value>" gives "ac".
    ForEachDescendant(node, [&text](pugi::xml_node below) {
        if (below.type() == pugi::node_pcdata || below.type() == pugi::node_cdata)
            text += below.value();
    });
    return text;
}

std::string Formatted(const char *format, const char *a, const char *b, const char *c = "") {
    // A first call with no buffer measures the text; "/%s/%s" with "Properties" and "prop"
    // measures 16. A negative result leaves an empty string.
    const int length = std::snprintf(nullptr, 0, format, a, b, c);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    // The size passed is one more than the string's length because snprintf also writes the
    // closing NUL, which lands in the byte std::string keeps after its last character.
    std::snprintf(text.data(), text.size() + 1, format, a, b, c);
    return text;
}

} // namespace

std::string PropertiesQueryBase() { return Formatted("/%s/%s", "Properties", "prop"); }

std::string MonitorDataQueryBase() {
    return Formatted("/%s/%s/%s", "PerformanceMonitor", "monitorData", "prop");
}

XmlDocument::XmlDocument() {
    try {
        // The allocation may throw; catching it keeps the constructor from throwing and leaves
        // document_ null, which every operation checks first.
        document_ = std::make_unique<pugi::xml_document>();
    } catch (const std::bad_alloc &) {
        RecordError(kXmlOutOfMemory);
    }
}

bool XmlDocument::LoadXml(const char *text) {
    if (!document_)
        return false;
    // root_ is cleared before reset so it never names a node of the discarded tree.
    root_ = pugi::xml_node();
    document_->reset();
    try {
        std::string utf8;
        const std::string_view host(text != nullptr ? text : "", HostTextLength(text));
        // A conversion failure and a badly formed text give the same "Error Loading XML." text.
        if (!HostTextToUtf8(host, utf8) || !IsWellFormedXml(utf8)) {
            lastError_ = kNotLoaded;
            return false;
        }
        const pugi::xml_parse_result parsed =
            document_->load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
        if (parsed.status == pugi::status_out_of_memory) {
            RecordError(kXmlOutOfMemory);
            return false;
        }
        // A parse that succeeds but yields no root element is refused too, and the reset leaves
        // the document empty.
        if (!parsed || !document_->document_element()) {
            document_->reset();
            lastError_ = kNotLoaded;
            return false;
        }
        return true;
    } catch (const std::bad_alloc &) {
        // bad_alloc may come from the conversion, the check or the parse; the document is emptied
        // either way.
        document_->reset();
        RecordError(kXmlOutOfMemory);
    }
    return false;
}

bool XmlDocument::ReadPropValue(const std::string &query, std::string &value) {
    if (!document_)
        return false;
    const pugi::xml_node context = document_->document_element();
    if (!context)
        return false;
    try {
        // The query starts at the root element, and pugixml returns the first selected node in
        // document order. A malformed query throws xpath_exception.
        const pugi::xml_node selected = context.select_node(query.c_str()).node();
        const pugi::xml_node valueNode = selected ? selected.child("value") : pugi::xml_node();
        // value is overwritten even when nothing is found, so an earlier value never survives.
        value = valueNode ? TextBelow(valueNode) : std::string();
        return true;
    } catch (const pugi::xpath_exception &) {
        RecordError(kXmlQueryFailed);
    } catch (const std::bad_alloc &) {
        RecordError(kXmlOutOfMemory);
    }
    return false;
}

bool XmlDocument::ReadLogonProperties(const char *text, const std::string &base,
                                      LogonProperties &logon) {
    if (!LoadXml(text))
        return false;
    const std::pair<const char *, std::string *> properties[] = {
        {"userName", &logon.user}, {"password", &logon.password}, {"serverName", &logon.server}};
    for (const auto &[name, value] : properties) {
        // With base "/Properties/prop" the first query is "/Properties/prop[@name='userName']".
        if (!ReadPropValue(Formatted("%s[@%s='%s']", base.c_str(), "name", name), *value))
            return false;
    }
    return true;
}

bool XmlDocument::GetAttribute(pugi::xml_node element, const char *name, std::string &value) {
    if (!element)
        return false;
    // A missing attribute leaves value untouched and still succeeds.
    if (const pugi::xml_attribute attribute = element.attribute(name))
        value = attribute.value();
    return true;
}

bool XmlDocument::SetAttribute(pugi::xml_node element, const char *name,
                               const std::string &value) {
    if (!element)
        return false;
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        attribute = element.append_attribute(name);
    // A failed append and a failed set_value are both allocation failures in pugixml, so both are
    // reported as out of memory.
    if (!attribute || !attribute.set_value(value.c_str())) {
        RecordError(kXmlOutOfMemory);
        return false;
    }
    return true;
}
