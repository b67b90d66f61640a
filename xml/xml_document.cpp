#include "xml/xml_document.h"

#include "xml/node_walk.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char *kNotLoaded = "Error Loading XML.";

// Comments, processing instructions and text are kept as they were written, so that a
// rewritten document says what it said; a "value" element holding only blanks keeps
// them (a password may be blanks). Fragment parsing keeps text outside the root element
// visible, so that LoadXml can refuse it.
constexpr unsigned kParseOptions =
    pugi::parse_full | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

bool IsBlank(const char *text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// One root element and no text beside it, as a well-formed document has.
bool HasOneRootElement(const pugi::xml_document &document) {
    int elements = 0;
    for (pugi::xml_node node : document.children()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
            if (!IsBlank(node.value()))
                return false;
            break;
        case pugi::node_cdata:
            return false;
        default:
            break;
        }
    }
    return elements == 1;
}

// All text below node, in document order.
std::string TextBelow(pugi::xml_node node) {
    std::string text;
    ForEachDescendant(node, [&text](pugi::xml_node below) {
        if (below.type() == pugi::node_pcdata || below.type() == pugi::node_cdata)
            text += below.value();
    });
    return text;
}

std::string Formatted(const char *format, const char *a, const char *b, const char *c = "") {
    const int length = std::snprintf(nullptr, 0, format, a, b, c);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a, b, c);
    return text;
}

} // namespace

std::string PropertiesQueryBase() { return Formatted("/%s/%s", "Properties", "prop"); }

std::string MonitorDataQueryBase() {
    return Formatted("/%s/%s/%s", "PerformanceMonitor", "monitorData", "prop");
}

size_t HostTextLength(const char *text) {
    if (text == nullptr)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const bool utf16 = (bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF);
    if (!utf16)
        return std::strlen(text);
    size_t length = 2;
    while (bytes[length] != 0 || bytes[length + 1] != 0)
        length += 2;
    return length;
}

XmlDocument::XmlDocument() {
    try {
        document_ = std::make_unique<pugi::xml_document>();
    } catch (const std::bad_alloc &) {
        RecordError(kXmlOutOfMemory);
    }
}

bool XmlDocument::LoadXml(const char *text) {
    if (!document_)
        return false;
    root_ = pugi::xml_node();
    const pugi::xml_parse_result parsed = document_->load_buffer(
        text != nullptr ? text : "", HostTextLength(text), kParseOptions, pugi::encoding_auto);
    if (parsed.status == pugi::status_out_of_memory) {
        RecordError(kXmlOutOfMemory);
        return false;
    }
    if (!parsed || !HasOneRootElement(*document_)) {
        document_->reset();
        lastError_ = kNotLoaded;
        return false;
    }
    return true;
}

bool XmlDocument::ReadPropValue(const std::string &query, std::string &value) {
    if (!document_)
        return false;
    const pugi::xml_node context = document_->document_element();
    if (!context)
        return false;
    try {
        const pugi::xml_node selected = context.select_node(query.c_str()).node();
        const pugi::xml_node valueNode = selected ? selected.child("value") : pugi::xml_node();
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
        if (!ReadPropValue(Formatted("%s[@%s='%s']", base.c_str(), "name", name), *value))
            return false;
    }
    return true;
}

bool XmlDocument::GetAttribute(pugi::xml_node element, const char *name, std::string &value) {
    if (!element)
        return false;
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
    if (!attribute || !attribute.set_value(value.c_str())) {
        RecordError(kXmlOutOfMemory);
        return false;
    }
    return true;
}
