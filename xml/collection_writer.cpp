#include "xml/collection_writer.h"

#include "monitor/browse_record.h"
#include "support/config_file.h"
#include "xml/escape.h"

#include <vector>

namespace {

// One counter of an object as every line of the object writes it: its name and
// description escaped once, since they are the same on every instance's line. The name
// is a copy: building a value string may load the object's counter list anew.
struct CounterText {
    std::string name;
    std::string escapedName;
    std::string escapedDescription;
};

std::vector<CounterText> CounterTexts(const std::vector<std::string> &counters,
                                      const ConfigResults &config) {
    std::vector<CounterText> texts;
    texts.reserve(counters.size());
    for (const std::string &counter : counters)
        texts.push_back({counter, EscapeXml(counter), EscapeXml(DescriptionOf(config, counter))});
    return texts;
}

// <object class="CLASS" name="NAME">\n
void OpenObject(TextBuffer &out, const char *objectClass, const std::string &name) {
    out.Append("<object class=\"");
    out.Append(objectClass);
    out.Append("\" name=\"");
    out.AppendEscaped(name);
    out.Append("\">\n");
}

// The counter lines of (object, instance):
// <counter id="VALUE" name="NAME" desc="DESC" OnlinePresentationName="DISPLAY"/>\n
void CounterLines(TextBuffer &out, const ObjectList &objects, const CObjectInfo &object,
                  const std::string &instance, const std::vector<CounterText> &counters,
                  const ConfigResults &config) {
    char valueString[kValueStringMax + 1];
    for (const CounterText &counter : counters) {
        BuildValueString(objects, object.name().c_str(), counter.name.c_str(), instance.c_str(),
                         valueString, kValueStringMax);
        out.Append("<counter id=\"");
        out.AppendEscaped(valueString);
        out.Append("\" name=\"");
        out.Append(counter.escapedName);
        out.Append("\" desc=\"");
        out.Append(counter.escapedDescription);
        out.Append("\" OnlinePresentationName=\"");
        out.AppendEscaped(PresentationName(config, object.name(), counter.name, instance));
        out.Append("\"/>\n");
    }
}

void FullContent(TextBuffer &out, const ObjectList &objects, CObjectInfo &object,
                 const ConfigResults &config) {
    // The instance list first, then the counter list, each loaded on first use.
    const std::vector<std::string> &instances = object.Instances();
    const std::vector<CounterText> counters = CounterTexts(object.Counters(), config);
    if (instances.empty()) {
        CounterLines(out, objects, object, std::string(), counters, config);
        return;
    }
    for (const std::string &instance : instances) {
        OpenObject(out, "instance", instance);
        CounterLines(out, objects, object, instance, counters, config);
        out.Append("</object>");
    }
}

void CompactContent(TextBuffer &out, CObjectInfo &object, const ConfigResults &config) {
    const std::vector<std::string> &instances = object.Instances();
    out.Append("<instances>\n");
    for (const std::string &instance : instances) {
        out.Append("<instance name=\"");
        out.AppendEscaped(instance);
        out.Append("\"/>\n");
    }
    out.Append("</instances>\n");
    out.Append("<counters>\n");
    for (const CounterText &counter : CounterTexts(object.Counters(), config)) {
        out.Append("<counter name=\"");
        out.Append(counter.escapedName);
        out.Append("\" desc=\"");
        out.Append(counter.escapedDescription);
        out.Append("\"/>\n");
    }
    out.Append("</counters>\n");
}

// <prop name="NAME"><value>VALUE</value></prop>, no line break
void Property(TextBuffer &out, const char *name, const std::string &value) {
    out.Append("<prop name=\"");
    out.Append(name);
    out.Append("\"><value>");
    out.AppendEscaped(value);
    out.Append("</value></prop>");
}

} // namespace

void WriteCollection(TextBuffer &out, CollectionForm form, const ObjectList &objects,
                     const ConfigResults &config, const LogonProperties &logon) {
    out.Append("<?xml version=\"1.0\" ?>\n");
    out.Append("<PerformanceMonitor>\n");
    for (const auto &object : objects) {
        if (!object)
            continue;
        OpenObject(out, "object", object->name());
        if (form == CollectionForm::Full)
            FullContent(out, objects, *object, config);
        else
            CompactContent(out, *object, config);
        out.Append("</object>");
    }
    out.Append("<monitorData>\n");
    Property(out, "userName", logon.user);
    Property(out, "password", logon.password);
    Property(out, "serverName", logon.server);
    out.Append("</monitorData>\n");
    out.Append("</PerformanceMonitor>\n");
}
