/*
 * Each added file is parsed whole into a map from section name to a key/value map, and that map is
 * kept under the file's path. Lookups then walk three maps: source, then section, then key.
 * ParseIni reads line by line and keeps the current section name, which is empty before the first
 * header. Every key line is filed under that current section.
 */
#include "platform/config_store.h"

#include <fstream>
#include <map>
#include <new>
#include <string>

namespace {
using Section = std::map<std::string, std::string>;
using Source = std::map<std::string, Section>;

// An all-blank line gives an empty string. Otherwise the span between the first and last non-blank
// is kept, so "  a=1 \r" gives "a=1" and CRLF files parse like LF ones.
std::string Trimmed(const std::string &text) {
    const char *blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

Source ParseIni(std::istream &in) {
    Source source;
    std::string section;
    std::string line;
    bool firstLine = true;
    while (std::getline(in, line)) {
        // Only the first line is checked, and before trimming, so a mark after leading blanks is
        // not removed.
        if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3); // byte order mark
        firstLine = false;
        std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            // A header without ']' is skipped, and the earlier section stays current.
            if (close != std::string::npos)
                section = Trimmed(text.substr(1, close - 1));
            continue;
        }
        // The first separator of the line splits it, so a value may hold either one:
        // "Query: SELECT ... WHERE a = 1" and "Query=SELECT now()::text".
        const size_t separator = text.find_first_of("=:");
        // Separator 0 is an empty key, as in "=x".
        if (separator == std::string::npos || separator == 0)
            continue; // not a key line; ignored like a comment
        // operator[] creates a section at its first key, so a header with no keys leaves no
        // section. A repeated key overwrites the earlier value.
        source[section][Trimmed(text.substr(0, separator))] = Trimmed(text.substr(separator + 1));
    }
    return source;
}
} // namespace

struct ConfigStore {
    std::map<std::string, Source> sources;
};

ConfigStore *new_config() { return new (std::nothrow) ConfigStore; }

int config_add_ini_new_file_source(ConfigStore *store, const char *path) {
    if (store == nullptr || path == nullptr)
        return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The empty source replaces an earlier parse of the same path.
        store->sources[path] = Source{};
        return -1;
    }
    store->sources[path] = ParseIni(in);
    return 0;
}

const char *config_get_attrib_val(ConfigStore *store, const char *source, const char *section,
                                  const char *key) {
    if (store == nullptr || source == nullptr || section == nullptr || key == nullptr)
        return nullptr;
    auto file = store->sources.find(source);
    if (file == store->sources.end())
        return nullptr;
    auto part = file->second.find(section);
    if (part == file->second.end())
        return nullptr;
    auto value = part->second.find(key);
    return value == part->second.end() ? nullptr : value->second.c_str();
}

int delete_config(ConfigStore *store) {
    delete store;
    return 0;
}
