/*
 * Builds and reads, with pugixml, the XML documents a host exchanges with the monitor.
 * PropertiesDocument writes a new document. WithMonitorPassword and MonitorDataValue both find a
 * prop of the PerformanceMonitor/monitorData block with one XPath query; WithMonitorPassword edits
 * the original text in place where it can, so the rest of the text keeps its bytes. CounterItems
 * adds the password only when the document holds none, asks the exports for a logon string from
 * that text, and turns each counter element that has an id into a watch item. CounterItemsOfFile
 * binds the exports, reads the file, collects the items, then reads the server and user.
 */
#include "tools/xml/documents.h"

#include <pugixml.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace xmlhost {

std::string PropertiesDocument(const std::string &user, const std::string &password,
                               const std::string &server) {
    pugi::xml_document document;
    pugi::xml_node properties = document.append_child("Properties");
    // The pairs point at the arguments, so no strings are copied, and the props are written in
    // this order.
    for (const auto &[name, value] :
         {std::pair{"userName", &user}, {"password", &password}, {"serverName", &server}}) {
        pugi::xml_node prop = properties.append_child("prop");
        prop.append_attribute("name") = name;
        prop.append_child("value").text() = value->c_str();
    }
    std::ostringstream text;
    // Saved with two spaces of indentation per level; pugixml escapes the attribute and text
    // values as it writes them.
    document.save(text, "  ");
    return text.str();
}

namespace {

// The value node of a prop of the monitor data; an empty handle when there is none.
pugi::xml_node MonitorDataNode(const pugi::xml_document &parsed, const std::string &prop) {
    pugi::xpath_variable_set variables;
    // The prop name goes in as an XPath variable, so quotes in it cannot change the query.
    variables.set("name", prop.c_str());
    return parsed
        .select_node("/PerformanceMonitor/monitorData/prop[@name = $name]/value", &variables)
        .node();
}

// Text as XML content: markup characters as entities.
std::string Escaped(const std::string &text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string WithMonitorPassword(const std::string &document, const std::string &password) {
    pugi::xml_document parsed;
    if (!parsed.load_string(document.c_str()))
        return document;
    if (const pugi::xml_node value = MonitorDataNode(parsed, "password")) {
        // Only the value's content changes; every other byte of the text stays as the
        // monitor wrote it. The node's offset is that of its name, after the "<".
        const size_t name = static_cast<size_t>(value.offset_debug());
        // The first '>' after the name offset ends the start tag: for "<value>x</value>", the name
        // is at 1 and open is 6.
        const size_t open = document.find('>', name);
        // A negative offset means pugixml kept none for the node; the text is then returned as it
        // is.
        if (value.offset_debug() < 0 || open == std::string::npos)
            return document;
        std::string changed = document;
        // For a self-closing "<value/>", the two characters "/>" become ">", the escaped password
        // and "</value>".
        if (document[open - 1] == '/') { // <value/>
            changed.replace(open - 1, 2, ">" + Escaped(password) + "</value>");
        } else {
            const size_t close = document.find("</value", open);
            if (close == std::string::npos)
                return document;
            // Everything between the '>' and "</value" is overwritten: for "<value>old</value>",
            // open is 6 and close is 10, so the 3 characters from 7 are replaced.
            changed.replace(open + 1, close - open - 1, Escaped(password));
        }
        return changed;
    }
    pugi::xml_node data = parsed.select_node("/PerformanceMonitor/monitorData").node();
    // Without a monitorData block there is nowhere to add the prop, and an empty password adds no
    // prop.
    if (!data || password.empty())
        return document;
    pugi::xml_node prop = data.append_child("prop");
    prop.append_attribute("name") = "password";
    prop.append_child("value").text().set(password.c_str());
    std::ostringstream text;
    // The whole document is saved again with no indentation or line breaks, so on this path the
    // original bytes are not kept.
    parsed.save(text, "", pugi::format_raw);
    return text.str();
}

std::string MonitorDataValue(const std::string &document, const std::string &prop) {
    pugi::xml_document parsed;
    if (!parsed.load_string(document.c_str()))
        return "";
    // A missing node has empty text, so a missing prop gives "".
    return MonitorDataNode(parsed, prop).text().get();
}

bool ReadDocument(const std::string &path, std::string &text, std::string &error) {
    if (path == "-") {
        // Standard input is read to its end, and no read failure is reported for it.
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool CounterItems(const host::XmlExports &exports, const std::string &document,
                  const std::string &password, std::vector<watch::WatchItem> &items,
                  std::string &error) {
    // A document the host wrote carries no password: it comes from the usual sources.
    const std::string withPassword =
        MonitorDataValue(document, "password").empty() ? WithMonitorPassword(document, password)
                                                       : document;
    char *logon = nullptr;
    // Only a result of 1 counts as success; the logon text is handed back through Take on both
    // paths.
    if (exports.GetUserDataStr("", withPassword.c_str(), &logon) != 1) {
        exports.Take(logon);
        error = "the monitor data of the counters document cannot be read (is it XML?)";
        return false;
    }
    const std::string logonString = exports.Take(logon);
    pugi::xml_document parsed;
    // The counters are read from the document as given, not from the text with the password added.
    if (!parsed.load_string(document.c_str())) {
        error = "the counters document is not XML";
        return false;
    }
    size_t found = 0;
    for (const pugi::xml_node counter : parsed.document_element().children("counter")) {
        const pugi::xml_attribute id = counter.attribute("id");
        if (!id)
            continue;
        const pugi::xml_attribute name = counter.attribute("OnlinePresentationName");
        // Each item holds the display name, the id, the logon string and the desc attribute, which
        // is empty when absent.
        items.push_back({name ? name.value() : id.value(), id.value(), logonString,
                         counter.attribute("desc").value()});
        ++found;
    }
    // Items already in the vector stay; found counts only the ones this call adds.
    if (found == 0)
        error = "the counters document holds no counter element with an id: prepare a picks "
                "document with \"dbgauge prepare\" first";
    return found > 0;
}

bool CounterItemsOfFile(const host::MonitorLibrary &library, const std::string &path,
                        const std::string &password, std::vector<watch::WatchItem> &items,
                        std::string &server, std::string &user, std::string &error) {
    host::XmlExports exports;
    std::string document;
    // The steps run in order and stop at the first failure, whose error text is kept.
    if (!exports.Bind(library, error) || !ReadDocument(path, document, error) ||
        !CounterItems(exports, document, password, items, error))
        return false;
    server = MonitorDataValue(document, "serverName");
    user = MonitorDataValue(document, "userName");
    return true;
}

} // namespace xmlhost
