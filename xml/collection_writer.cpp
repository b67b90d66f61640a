#include "xml/collection_writer.h"

#include "monitor/browse_record.h"
#include "support/config_file.h"
#include "xml/escape.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Where the instance goes in a display name formatted once per counter: control bytes
// that names do not normally hold (when one does, DisplayNames falls back, below).
const std::string kInstanceMarker = "\x01\x02\x03\x04";
// The length PresentationName cuts a display name to.
constexpr size_t kDisplayNameMax = 511;

// The display names of one counter of one object, for any instance. Formatting the
// catalogue message once per counter, with a marker in the instance's place, and putting
// each instance where the marker is gives the same text as PresentationName, cut to the
// same length. When the marker cannot stand in (a name holds it, or the formatted text
// is cut before its end) every name is formatted on its own.
class DisplayNames {
public:
    DisplayNames(const ConfigResults &config, const std::string &object, const std::string &counter)
        : isRate_(config.isRate(counter)), object_(object), counter_(counter) {
        const std::string marked = PresentationName(isRate_, object, counter, kInstanceMarker);
        const size_t at = marked.find(kInstanceMarker);
        usable_ = at != std::string::npos &&
                  marked.find(kInstanceMarker, at + 1) == std::string::npos &&
                  marked.size() < kDisplayNameMax;
        if (usable_) {
            before_ = marked.substr(0, at);
            after_ = marked.substr(at + kInstanceMarker.size());
            escapedBefore_ = EscapeXml(before_);
            escapedAfter_ = EscapeXml(after_);
        }
    }

    // Appends the escaped display name of instance; escapedInstance is EscapeXml(instance).
    void AppendEscaped(TextBuffer &out, const std::string &instance,
                       const std::string &escapedInstance) const {
        if (!usable_) {
            out.AppendEscaped(PresentationName(isRate_, object_, counter_, instance));
            return;
        }
        if (before_.size() + instance.size() + after_.size() <= kDisplayNameMax) {
            out.Append(escapedBefore_);
            out.Append(escapedInstance);
            out.Append(escapedAfter_);
            return;
        }
        size_t room = kDisplayNameMax;
        for (const std::string *part : {&before_, &instance, &after_}) {
            const size_t kept = std::min(room, part->size());
            out.AppendEscaped(std::string_view(*part).substr(0, kept));
            room -= kept;
        }
    }

private:
    bool isRate_;
    const std::string &object_;
    std::string counter_;
    bool usable_ = false;
    std::string before_, after_;
    std::string escapedBefore_, escapedAfter_;
};

// One counter of an object as every line of the object writes it: its name and
// description escaped once, since they are the same on every instance's line, and, for
// the full form, its display names. The name is a copy: building a value string may load
// the object's counter list anew.
struct CounterText {
    std::string name;
    std::string escapedName;
    std::string escapedDescription;
    std::optional<DisplayNames> displayNames;
};

std::vector<CounterText> CounterTexts(CObjectInfo &object, const ConfigResults &config,
                                      CollectionForm form) {
    const std::vector<std::string> &counters = object.Counters();
    std::vector<CounterText> texts;
    texts.reserve(counters.size());
    for (const std::string &counter : counters) {
        texts.push_back({counter, EscapeXml(counter), EscapeXml(DescriptionOf(config, counter)), {}});
        if (form == CollectionForm::Full)
            texts.back().displayNames.emplace(config, object.name(), counter);
    }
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
                  const std::string &instance, const std::vector<CounterText> &counters) {
    const std::string escapedInstance = EscapeXml(instance);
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
        counter.displayNames->AppendEscaped(out, instance, escapedInstance);
        out.Append("\"/>\n");
    }
}

void FullContent(TextBuffer &out, const ObjectList &objects, CObjectInfo &object,
                 const ConfigResults &config) {
    // The instance list first, then the counter list, each loaded on first use.
    const std::vector<std::string> &instances = object.Instances();
    const std::vector<CounterText> counters = CounterTexts(object, config, CollectionForm::Full);
    if (instances.empty()) {
        CounterLines(out, objects, object, std::string(), counters);
        return;
    }
    for (const std::string &instance : instances) {
        OpenObject(out, "instance", instance);
        CounterLines(out, objects, object, instance, counters);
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
    for (const CounterText &counter : CounterTexts(object, config, CollectionForm::Compact)) {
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
