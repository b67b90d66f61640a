/*
 * Builds a catalogue tree from the browse exports and writes it out either for a person or for
 * scripts. ReadTree walks objects by index, collects their instances and counters, and marks as
 * rate any counter named in the list that RateCountersOf takes from a configuration file. It
 * leaves every counter's sessionValues at NotPerSession and its readability at NotChecked, so
 * session and readability marks appear only after other code fills those fields. PrintTree and
 * PrintJson only read the tree, taking their marks and optional JSON fields from the small helpers
 * here and each record's pick from PickOf.
 */
#include "tools/browse/catalogue_tree.h"

#include "tools/browse/session.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace browse {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines of a CRLF file compare like LF
// lines; a line made only of these becomes empty.
std::string Trim(const std::string &text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    // Reading bytes as unsigned char keeps bytes of 0x80 and above out of the c < 0x20 test.
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The mark of a counter's per-session values in the tree; "" for none.
const char *SessionMark(SessionValues values) {
    switch (values) {
    case SessionValues::AlwaysZero: return "  [always 0 per session]";
    case SessionValues::Unknown: return "  [0 in every session so far]";
    case SessionValues::NotTold: return "  [per session: not known]";
    case SessionValues::Kept:
    case SessionValues::NotPerSession: break;
    }
    return "";
}

// ,"always_zero":true|false|null for a per-session counter; "" for another.
std::string AlwaysZeroField(SessionValues values) {
    switch (values) {
    case SessionValues::AlwaysZero: return ",\"always_zero\":true";
    case SessionValues::Kept: return ",\"always_zero\":false";
    // Unknown and NotTold both give null, because in neither case is it settled whether the
    // counter stays 0.
    case SessionValues::Unknown:
    case SessionValues::NotTold: return ",\"always_zero\":null";
    case SessionValues::NotPerSession: break;
    }
    return "";
}

// "  [cannot be read: TEXT]" for a counter the server cannot give; "" for another.
std::string ReadabilityMark(const CounterEntry &counter) {
    if (counter.readability != Readability::Unreadable)
        return "";
    return "  [cannot be read: " + counter.unreadable + "]";
}

// ,"unreadable":null|"TEXT" for a counter that was read once; "" for another.
std::string UnreadableField(const CounterEntry &counter) {
    switch (counter.readability) {
    case Readability::Read: return ",\"unreadable\":null";
    case Readability::Unreadable: return ",\"unreadable\":" + JsonString(counter.unreadable);
    // NotChecked gives no field at all, so the JSON tells a counter never read (no key) from one
    // read successfully (null).
    case Readability::NotChecked: break;
    }
    return "";
}

} // namespace

std::string PickOf(const std::string &object, const std::string &counter,
                   const std::string &instance) {
    // The pick is kept only if ParsePick splits it back into exactly the same three parts;
    // otherwise "" tells callers that no pick names this counter, and PrintJson writes null.
    const std::string pick = object + "/" + counter + "/" + instance;
    std::string o, c, i;
    if (!ParsePick(pick, o, c, i) || o != object || c != counter || i != instance)
        return "";
    return pick;
}

std::vector<ObjectEntry> ReadTree(const host::BrowseExports &exports,
                                  const std::vector<std::string> &rateCounters) {
    std::vector<ObjectEntry> tree;
    // Objects, instances and counters are fetched by index from 0 to each count minus one, so the
    // tree keeps the exports' order; a count of zero or less gives no entries.
    const int objects = exports.GetNumberOfObjects();
    for (int i = 0; i < objects; ++i) {
        ObjectEntry object;
        object.name = exports.Take(exports.GetObjectById(i));
        // name points into object.name, which stays in place until the object is moved into tree
        // after all the lookups that use it.
        const char *name = object.name.c_str();
        const int instances = exports.GetNumberOfInstances(name);
        for (int k = 0; k < instances; ++k)
            object.instances.push_back(exports.Take(exports.GetInstanceById(name, k)));
        const int counters = exports.GetNumberOfCounters(name);
        for (int k = 0; k < counters; ++k) {
            CounterEntry counter;
            counter.name = exports.Take(exports.GetCounterById(name, k));
            counter.description = exports.Take(exports.GetCounterDescription(counter.name.c_str()));
            // A linear search over the configured names, so a name counts as rate under whichever
            // object it appears.
            counter.rate = std::find(rateCounters.begin(), rateCounters.end(), counter.name) !=
                           rateCounters.end();
            object.counters.push_back(std::move(counter));
        }
        tree.push_back(std::move(object));
    }
    return tree;
}

std::vector<std::string> RateCountersOf(const std::string &configuration) {
    // Section by section: a Name and a non-zero IsRate make a rate counter.
    std::vector<std::string> rates;
    std::ifstream in(configuration);
    std::string name;
    bool rate = false;
    // flush closes a section, recording the name only if that section set both a non-empty Name
    // and a non-zero IsRate, then resetting both so nothing carries over. Keys before the first
    // header form a section of their own. For example "[A] Name=Foo IsRate=1 [B] Name=Bar" on
    // separate lines gives just Foo.
    auto flush = [&] {
        if (rate && !name.empty())
            rates.push_back(name);
        name.clear();
        rate = false;
    };
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            flush();
            continue;
        }
        // The key ends at the first = or :, so "IsRate: 1" and "IsRate=1" both count; a line with
        // neither is ignored.
        const size_t eq = line.find_first_of("=:");
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // A later Name in the same section replaces an earlier one; an IsRate value that atoi
        // cannot read counts as 0.
        if (key == "Name")
            name = value;
        else if (key == "IsRate")
            rate = std::atoi(value.c_str()) != 0;
    }
    // The last section has no header after it, so it is flushed here; a file that cannot be opened
    // reads no lines and gives an empty list, and a name rated in two sections appears twice.
    flush();
    return rates;
}

void PrintTree(FILE *out, const std::vector<ObjectEntry> &tree) {
    for (const auto &object : tree) {
        std::fprintf(out, "%s\n", object.name.c_str());
        std::fprintf(out, "  instances (%zu)\n", object.instances.size());
        for (const auto &instance : object.instances)
            std::fprintf(out, "    %s\n", instance.c_str());
        std::fprintf(out, "  counters (%zu)\n", object.counters.size());
        for (const auto &counter : object.counters) {
            std::fprintf(out, "    %s%s%s%s\n", counter.name.c_str(),
                         counter.rate ? "  [rate]" : "", SessionMark(counter.sessionValues),
                         ReadabilityMark(counter).c_str());
            std::fprintf(out, "        %s\n", counter.description.c_str());
        }
    }
}

void PrintJson(FILE *out, const std::vector<ObjectEntry> &tree, const std::string &views) {
    std::string json = "{\"statistics_views\":" + JsonString(views) + ",\"objects\":[";
    for (size_t i = 0; i < tree.size(); ++i) {
        const auto &object = tree[i];
        // A comma goes before every element but the first, here and in each list below.
        json += (i ? "," : "") + std::string("{\"name\":") + JsonString(object.name) +
                ",\"instances\":[";
        for (size_t k = 0; k < object.instances.size(); ++k)
            json += (k ? "," : "") + JsonString(object.instances[k]);
        json += "],\"counters\":[";
        for (size_t k = 0; k < object.counters.size(); ++k) {
            const auto &counter = object.counters[k];
            json += (k ? "," : "") + std::string("{\"name\":") + JsonString(counter.name) +
                    ",\"description\":" + JsonString(counter.description) +
                    ",\"rate\":" + (counter.rate ? "true" : "false") +
                    AlwaysZeroField(counter.sessionValues) + UnreadableField(counter) + "}";
        }
        json += "]}";
    }
    // The records are every object's counters crossed with its instances, counters outermost: two
    // counters over three instances give six records, and an object with no instances gives none.
    json += "],\"records\":[";
    // first spans all objects, because the records of every object share one array.
    bool first = true;
    for (const auto &object : tree) {
        for (const auto &counter : object.counters) {
            for (const auto &instance : object.instances) {
                const std::string pick = PickOf(object.name, counter.name, instance);
                json += (first ? "" : ",") + std::string("{\"object\":") + JsonString(object.name) +
                        ",\"counter\":" + JsonString(counter.name) +
                        ",\"instance\":" + JsonString(instance) +
                        ",\"pick\":" + (pick.empty() ? "null" : JsonString(pick)) +
                        ",\"rate\":" + (counter.rate ? "true" : "false") +
                        AlwaysZeroField(counter.sessionValues) + UnreadableField(counter) + "}";
                first = false;
            }
        }
    }
    json += "]}\n";
    std::fputs(json.c_str(), out);
}

} // namespace browse
