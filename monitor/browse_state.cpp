/*
 * Builds and reads back the keys that BrowseState::picked holds. EncodePickKey refuses any name
 * longer than kPickNameMax and writes each name after a one-byte length. DecodePickKey walks the
 * same layout with ReadName, and the three calls share one read position.
 */
#include "monitor/browse_state.h"

#include <algorithm>

namespace {

void AppendName(std::string &key, std::string_view name) {
    // The length fits one byte because EncodePickKey refuses longer names; for example "CPU" is
    // written as byte 3 followed by the three letters.
    key.push_back(static_cast<char>(static_cast<unsigned char>(name.size())));
    key.append(name);
}

std::string ReadName(const std::string &key, size_t &at) {
    // Past the end the name is empty, so a key holding fewer than three names decodes with empty
    // trailing fields.
    if (at >= key.size())
        return {};
    const size_t length = static_cast<unsigned char>(key[at++]);
    // The length byte may claim more than is left. With the key "\x05ab", the length is 5 but only
    // 2 bytes remain, so "ab" is returned instead of reading past the end.
    const size_t available = std::min(length, key.size() - at);
    std::string name = key.substr(at, available);
    at += available;
    return name;
}

} // namespace

std::optional<std::string> EncodePickKey(std::string_view object, std::string_view counter,
                                         std::string_view instance) {
    if (object.size() > kPickNameMax || counter.size() > kPickNameMax ||
        instance.size() > kPickNameMax)
        return std::nullopt;
    std::string key;
    // The 3 counts one length byte per name.
    key.reserve(3 + object.size() + counter.size() + instance.size());
    AppendName(key, object);
    AppendName(key, counter);
    AppendName(key, instance);
    return key;
}

PickedMeasurement DecodePickKey(const std::string &key) {
    size_t at = 0;
    PickedMeasurement pick;
    pick.object = ReadName(key, at);
    pick.counter = ReadName(key, at);
    pick.instance = ReadName(key, at);
    return pick;
}
