// One XML document for the length of one XML entry-point call: loading it from the
// host's text, reading logon properties by XPath query, and the changes that counter
// preparation makes. Every operation answers true or false and leaves the reason for a
// failure in lastError(), which the entry point hands to the host; an operation on a
// missing document, element or node fails without a new text. No exception leaves an
// operation.
//
// Texts are the bytes of the host's code page, UTF-8 here, and end at their first NUL
// byte. A text that declares ISO-8859-1 is converted to UTF-8 as it is read; one that
// declares any other encoding is not loaded.
#pragma once

#include "xml/xml_result.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

// What counter preparation writes for one measurement element.
struct CounterAttributes {
    std::string id;                     // the value string
    std::string onlinePresentationName; // the display name
    std::string description;
};

// Describes measurements for counter preparation: the value string, display name and
// description of (object, counter, instance), with the measurement's own description
// kept when it is not empty.
class MeasurementDescriber {
public:
    virtual ~MeasurementDescriber() = default;
    virtual CounterAttributes Describe(const std::string &object, const std::string &counter,
                                       const std::string &instance,
                                       const std::string &description) const = 0;
};

// The three logon values of a properties or monitor-data block.
struct LogonProperties {
    std::string user;
    std::string password;
    std::string server;
};

// The query bases of the two kinds of document: "/Properties/prop" for the properties
// that the collection entry points receive, "/PerformanceMonitor/monitorData/prop" for
// the monitor data of the documents they write.
std::string PropertiesQueryBase();
std::string MonitorDataQueryBase();

class XmlDocument {
public:
    // Creates the document object; when that fails the reason is in lastError() and
    // every operation fails.
    XmlDocument();
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    const std::string &lastError() const { return lastError_; }
    void RecordError(XmlResult code) { lastError_ = ErrorText(code); }

    // Replaces the content by the parsed text (null reads as the empty text). A text that
    // is not well-formed XML (IsWellFormedXml: also empty, more than one root element,
    // text outside the root element, "&#0;", an undeclared entity), that holds a document
    // type declaration or that declares an encoding other than UTF-8 and ISO-8859-1
    // fails with "Error Loading XML." and leaves the document empty.
    bool LoadXml(const char *text);

    // Evaluates the XPath query against the loaded document and sets value to the text of
    // the "value" child element of the first node it selects: all text below it, in
    // document order. A query that selects nothing, or a node without a "value" child,
    // gives the empty value and succeeds.
    bool ReadPropValue(const std::string &query, std::string &value);

    // LoadXml of text, then "userName", "password" and "serverName" in this order, each
    // read with the query BASE[@name='NAME']. Stops at the first failing read; the values
    // not read yet keep what they held.
    bool ReadLogonProperties(const char *text, const std::string &base, LogonProperties &logon);

    // The value of the element's attribute name into value; an attribute that is not
    // there leaves value unchanged and succeeds.
    bool GetAttribute(pugi::xml_node element, const char *name, std::string &value);
    // Sets the element's attribute name to value (added when the element has none).
    bool SetAttribute(pugi::xml_node element, const char *name, const std::string &value);

    // Loads text and rewrites it: every "measurement" element below the root element
    // becomes a "counter" element appended to the root element, with "id",
    // "OnlinePresentationName" and "desc" from describer; measurement elements that are
    // children of the root element are removed, deeper ones stay where they are. result
    // is the XML text of the root element alone (no declaration), attribute values
    // escaped by the writer. A measurement that cannot be rewritten is skipped.
    bool PrepareCounters(const char *text, const MeasurementDescriber &describer,
                         std::string &result);

private:
    void RewriteMeasurements(const MeasurementDescriber &describer);
    void ConvertMeasurement(pugi::xml_node measurement, const MeasurementDescriber &describer);

    std::unique_ptr<pugi::xml_document> document_;
    std::string lastError_;
    pugi::xml_node root_;
};
