/*
 * Writes the browse document by hand as text. AppendEscaped escapes each name and description as
 * it is appended, and BuildBrowseDocument nests the instances under each object, with the same
 * prebuilt counter lines under each instance.
 */
#include "tss/browse_document.h"

#include "monitor/browse_record.h"

namespace tss {

void AppendEscaped(std::string &out, std::string_view text) {
    // Bytes are handled one at a time and only the four listed bytes change, so the bytes of
    // multibyte characters pass through as they are.
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

std::string BuildBrowseDocument(const ObjectList &objects, const ConfigResults &config,
                                bool descriptions) {
    std::string document = "<browse_data>\n";
    for (const auto &object : objects) {
        // Instances first, then counters, as the lists are loaded.
        const std::vector<std::string> &instances = object->Instances();
        const std::vector<std::string> &counters = object->Counters();
        // Descriptions are looked up once per counter, not once per instance.
        std::string counterLines;
        for (const std::string &counter : counters) {
            counterLines += "\t\t<counter  name=\"";
            AppendEscaped(counterLines, counter);
            if (descriptions) {
                counterLines += "\" desc=\"";
                AppendEscaped(counterLines, DescriptionOf(config, counter));
            }
            counterLines += "\"></counter>\n";
        }
        document += "<object  name=\"";
        AppendEscaped(document, object->name());
        document += "\">\n";
        // An object with no instances gets no counter lines, only its opening and closing object
        // lines.
        for (const std::string &instance : instances) {
            document += "\t<object  name=\"";
            AppendEscaped(document, instance);
            document += "\">\n";
            // The same block is copied under each instance: 3 instances and 2 counters give 6
            // counter lines but only 2 description lookups.
            document += counterLines;
            document += "\t</object>\n";
        }
        document += "</object>\n";
    }
    document += "</browse_data>\n";
    return document;
}

} // namespace tss
