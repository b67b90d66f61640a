// Counter preparation: the measurement elements of a document rewritten into counter
// elements, and the document written back as text.
#include "xml/node_walk.h"
#include "xml/xml_document.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string &out) : out_(out) {}
    void write(const void *data, size_t size) override {
        out_.append(static_cast<const char *>(data), size);
    }

private:
    std::string &out_;
};

} // namespace

bool XmlDocument::PrepareCounters(const char *text, const MeasurementDescriber &describer,
                                  std::string &result) {
    try {
        if (!LoadXml(text))
            return false;
        root_ = document_->document_element();
        if (!root_) {
            RecordError(kXmlUnexpected);
            return false;
        }
        RewriteMeasurements(describer);
        std::string written;
        StringWriter writer(written);
        root_.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        result = std::move(written);
        return true;
    } catch (const std::bad_alloc &) {
        RecordError(kXmlOutOfMemory);
    }
    return false;
}

void XmlDocument::RewriteMeasurements(const MeasurementDescriber &describer) {
    // The list is taken once, before anything changes: counter elements appended below
    // are never taken for measurements.
    std::vector<pugi::xml_node> measurements;
    ForEachDescendant(root_, [&measurements](pugi::xml_node node) {
        if (node.type() == pugi::node_element && std::strcmp(node.name(), "measurement") == 0)
            measurements.push_back(node);
    });
    // Removing an element frees it together with everything below it, and a measurement
    // may sit inside another one: so every measurement is converted first, and only then
    // are the children of the root element removed. The document ends as it would with
    // each removal made right after its conversion.
    std::vector<bool> childOfRoot;
    childOfRoot.reserve(measurements.size());
    for (const pugi::xml_node measurement : measurements)
        childOfRoot.push_back(measurement.parent() == root_);
    for (const pugi::xml_node measurement : measurements)
        ConvertMeasurement(measurement, describer);
    for (size_t i = 0; i < measurements.size(); ++i) {
        if (childOfRoot[i])
            root_.remove_child(measurements[i]);
    }
}

void XmlDocument::ConvertMeasurement(pugi::xml_node measurement,
                                     const MeasurementDescriber &describer) {
    std::string object, instance, counter, description;
    GetAttribute(measurement, "object", object);
    GetAttribute(measurement, "instance", instance);
    GetAttribute(measurement, "counter", counter);
    GetAttribute(measurement, "desc", description);
    const pugi::xml_node element = root_.append_child("counter");
    if (!element) {
        RecordError(kXmlOutOfMemory);
        return;
    }
    const CounterAttributes attributes = describer.Describe(object, counter, instance, description);
    SetAttribute(element, "id", attributes.id);
    SetAttribute(element, "OnlinePresentationName", attributes.onlinePresentationName);
    SetAttribute(element, "desc", attributes.description);
}
