/*
 * Reads the monitor's settings from an INI-style configuration file through a ConfigStore and
 * collects them in ConfigResults, whose accessors each take the same mutex so that readers on
 * other threads see whole values. ReadMonitorSettingsFrom must run first: it records the path and
 * adds the file as a source, and the other readers find the file again through results.path(). The
 * sampling rate comes from the file's monitor section, and a valid DBGAUGE_SAMPLING_RATE value
 * then replaces it as an interval in milliseconds. Counter sections are enumerated by count, with
 * the counts clamped to kMaxCounterSections, and CheckCounterCounts reports a count that is too
 * large instead of letting it be clamped silently.
 */
#include "support/config_file.h"

#include "platform/config_store.h"
#include "platform/os_functions.h"
#include "platform/paths.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Calls visit(section) for "0".."n-1" and "Custom0".."Custom(m-1)".
template <typename Visit>
void ForEachCounterSection(ConfigStore *store, const std::string &path, Visit visit) {
    // With Counters=3 and CustomCounters=2, visit gets "0", "1", "2", "Custom0", "Custom1", in
    // that order.
    const int standard = ReadSectionCount(store, path, "Counters");
    for (int i = 0; i < standard; ++i)
        visit(std::to_string(i));
    const int custom = ReadSectionCount(store, path, "CustomCounters");
    for (int j = 0; j < custom; ++j)
        visit("Custom" + std::to_string(j));
}

std::string CounterName(ConfigStore *store, const std::string &path, const std::string &section) {
    // The extra byte holds the terminator. A section with no Name gives an empty string.
    char name[kCounterNameLimit + 1];
    ReadConfigString(store, path, "Name", section.c_str(), name, sizeof name, "");
    return name;
}

// True when text begins with a number as atoi reads it (blanks, a sign, then a digit).
bool BeginsWithNumber(const char *text) {
    // Skips the same whitespace that atoi skips: space and '\t' through '\r'. For example, " -5"
    // passes and "x5" does not.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    return *text >= '0' && *text <= '9';
}

} // namespace

std::string ConfigResults::path() const {
    std::lock_guard guard(mutex_);
    return path_;
}

void ConfigResults::setPath(std::string path) {
    std::lock_guard guard(mutex_);
    path_ = std::move(path);
}

// Returns a copy, so no caller holds a reference into the map after the lock is released.
std::optional<std::string> ConfigResults::description(const std::string &counter) const {
    std::lock_guard guard(mutex_);
    auto found = descriptions_.find(counter);
    if (found == descriptions_.end())
        return std::nullopt;
    return found->second;
}

bool ConfigResults::isRate(const std::string &counter) const {
    std::lock_guard guard(mutex_);
    return rateCounters_.count(counter) != 0;
}

size_t ConfigResults::descriptionCount() const {
    std::lock_guard guard(mutex_);
    return descriptions_.size();
}

size_t ConfigResults::rateCount() const {
    std::lock_guard guard(mutex_);
    return rateCounters_.size();
}

void ConfigResults::setDescription(const std::string &counter, const std::string &description) {
    std::lock_guard guard(mutex_);
    // Assigning overwrites, so when two sections share a counter name, the later section's
    // description wins.
    descriptions_[counter] = description;
}

void ConfigResults::addRate(const std::string &counter) {
    std::lock_guard guard(mutex_);
    rateCounters_.insert(counter);
}

std::string BuildConfigFilePath() {
    char moduleDir[4096];
    os_get_my_module_dir_name("", moduleDir, sizeof moduleDir);
    // Goes up from the module's directory into dat\monitors to find the configuration file.
    return platform::JoinPath(moduleDir, "\\..\\dat\\monitors\\dbgauge.cfg");
}

void ReadMonitorSettings(ConfigStore *store, ConfigResults &results) {
    ReadMonitorSettingsFrom(store, results, BuildConfigFilePath());
}

namespace {

// The interval DBGAUGE_SAMPLING_RATE asks for, in milliseconds; nothing when it is not set,
// or (with a trace line) when it is not a decimal number of seconds in range.
std::optional<long long> SamplingRateOverride() {
    const char *text = std::getenv(kSamplingRateVariable);
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The test is written as !(x >= min), so NaN fails it. Trailing text also fails through *end:
    // "2.5" gives 2500 ms when that is in range, while "2s" is rejected.
    const double milliseconds = seconds * 1000;
    if (end == text || *end != '\0' || !(milliseconds >= kMinimumOverrideMs) ||
        !(milliseconds <= kMaximumOverrideMs)) {
        TracePrint("%s '%s' is not a number of seconds from %g to %lld: ignored\n",
                   kSamplingRateVariable, text, kMinimumOverrideMs / 1000.0,
                   kMaximumOverrideMs / 1000);
        return std::nullopt;
    }
    return std::llround(milliseconds);
}

// The configured "SamplingRate"; a value that is not a positive number of seconds would
// sample back to back and gives the minimum instead.
void ReadConfiguredRate(ConfigStore *store, ConfigResults &results, const std::string &path) {
    const char *value = config_get_attrib_val(store, path.c_str(), kMonitorSection, "SamplingRate");
    if (value == nullptr) {
        results.setSamplingRate(kDefaultSamplingRate);
        return;
    }
    // Text that does not start with a number counts as 0, as does "0", and both fall below the
    // minimum. A missing key takes the default instead.
    const int seconds = BeginsWithNumber(value) ? ReadConfigInt(store, path, "SamplingRate",
                                                                kMonitorSection, 0)
                                                : 0;
    if (seconds < kMinimumSamplingRate) {
        TracePrint("SamplingRate '%s' is not a positive number of seconds: sampling every %d s\n",
                   value, kMinimumSamplingRate);
        results.setSamplingRate(kMinimumSamplingRate);
        return;
    }
    results.setSamplingRate(seconds);
}

} // namespace

void ReadMonitorSettingsFrom(ConfigStore *store, ConfigResults &results, const std::string &path) {
    results.setPath(path);
    config_add_ini_new_file_source(store, path.c_str());
    ReadConfiguredRate(store, results, path);
    // Runs after the file's rate is stored, so a valid variable replaces it.
    if (const std::optional<long long> milliseconds = SamplingRateOverride())
        results.setSamplingIntervalMs(*milliseconds);
}

void ReadMonitorSettingsOfFile(const std::string &path, ConfigResults &results) {
    // The store lives only for this call, so only what was stored in results remains.
    const OwnedConfigStore store;
    ReadMonitorSettingsFrom(store.get(), results, path);
}

bool CheckCounterCounts(ConfigStore *store, const ConfigResults &results, std::string &error) {
    const std::string path = results.path();
    for (const char *key : {"Counters", "CustomCounters"}) {
        // The raw value is read here, not the one from ReadSectionCount, because that one would
        // already be clamped and no excess could be seen.
        const int count = ReadConfigInt(store, path, key, kMonitorSection, 0);
        if (count > kMaxCounterSections) {
            error = "The configuration file " + path + " sets " + key + "=" +
                    std::to_string(count) + ", more than the " +
                    std::to_string(kMaxCounterSections) +
                    " counter sections the monitor reads. Lower the count to the number of "
                    "sections the file has.";
            return false;
        }
    }
    return true;
}

void ReadCounterDescriptions(ConfigStore *store, ConfigResults &results) {
    const std::string path = results.path();
    ForEachCounterSection(store, path, [&](const std::string &section) {
        const std::string name = CounterName(store, path, section);
        char fallback[kMessageBufferSize];
        // Formatted again for each section. A section's own Description replaces it.
        FormatCatalogueMessage(fallback, static_cast<int>(sizeof fallback),
                               msg::kDefaultDescription);
        char description[kDescriptionLimit + 1];
        ReadConfigString(store, path, "Description", section.c_str(), description,
                         sizeof description, fallback);
        results.setDescription(name, description);
    });
}

void ReadRateCounters(ConfigStore *store, ConfigResults &results) {
    const std::string path = results.path();
    ForEachCounterSection(store, path, [&](const std::string &section) {
        // Any nonzero IsRate marks the counter. The set keeps one entry when names repeat.
        if (ReadConfigInt(store, path, "IsRate", section.c_str(), 0) != 0)
            results.addRate(CounterName(store, path, section));
    });
}

size_t ReadConfigString(ConfigStore *store, const std::string &path, const char *key,
                        const char *section, char *dst, size_t size, const char *fallback) {
    // The fallback is used only when the key is absent; an empty value is still copied as it is.
    const char *value = config_get_attrib_val(store, path.c_str(), section, key);
    return static_cast<size_t>(
        CopyBounded(dst, value ? value : fallback, static_cast<long long>(size)));
}

int ReadConfigInt(ConfigStore *store, const std::string &path, const char *key,
                  const char *section, int fallback) {
    const char *value = config_get_attrib_val(store, path.c_str(), section, key);
    if (value == nullptr)
        return fallback;
    // Read as atoi does, without its undefined result for values out of range.
    long long number = std::strtoll(value, nullptr, 10);
    // For example, "99999999999" clamps to 2147483647.
    if (number > 2147483647LL)
        return 2147483647;
    if (number < -2147483647LL - 1)
        return -2147483647 - 1;
    return static_cast<int>(number);
}

int ReadSectionCount(ConfigStore *store, const std::string &path, const char *key) {
    const int count = ReadConfigInt(store, path, key, kMonitorSection, 0);
    // A count of zero or below means no sections, and a count above the limit yields
    // kMaxCounterSections.
    if (count < 1)
        return 0;
    return count > kMaxCounterSections ? kMaxCounterSections : count;
}
