// The monitor's configuration file, dbgauge.cfg, and what is read from it: the sampling
// rate, the counter descriptions and the set of rate counters. The results live in a
// ConfigResults that the monitor's module owns for the life of the library; every read of
// the configuration adds to them.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

struct ConfigStore;

inline constexpr const char *kMonitorSection = "V$ Monitor";
inline constexpr int kDefaultSamplingRate = 5;
// A configured interval that is not a positive number of seconds samples this often.
inline constexpr int kMinimumSamplingRate = 1;
// DBGAUGE_SAMPLING_RATE, when set, replaces the configured interval for the process: a
// decimal number of seconds from kMinimumOverrideMs to kMaximumOverrideMs. A host that
// paces its own run at an interval of its choosing sets it before InitMonitor, so that the
// library's cycles, and the rates they compute, keep to that interval.
inline constexpr const char *kSamplingRateVariable = "DBGAUGE_SAMPLING_RATE";
inline constexpr long long kMinimumOverrideMs = 100;
inline constexpr long long kMaximumOverrideMs = 86400LL * 1000;
inline constexpr size_t kCounterNameLimit = 512;
inline constexpr size_t kDescriptionLimit = 1024;
// The most counter sections of each kind ("Counters", "CustomCounters") that are read;
// a larger count is refused rather than walked.
inline constexpr int kMaxCounterSections = 10000;

// What the configuration yields. Safe to use from any thread.
class ConfigResults {
public:
    // The file registered with the store by the last ReadMonitorSettings ("" before it).
    std::string path() const;
    void setPath(std::string path);

    // Seconds between sampling cycles, as configured (whole seconds).
    int samplingRate() const { return samplingRate_.load(); }
    // Sets the configured rate; the interval follows it.
    void setSamplingRate(int seconds) {
        samplingRate_.store(seconds);
        samplingIntervalMs_.store(static_cast<long long>(seconds) * 1000);
    }
    // Milliseconds between the starts of two sampling cycles: the configured rate, or
    // the override of DBGAUGE_SAMPLING_RATE.
    long long samplingIntervalMs() const { return samplingIntervalMs_.load(); }
    void setSamplingIntervalMs(long long milliseconds) { samplingIntervalMs_.store(milliseconds); }

    // The configured description of a counter, if any.
    std::optional<std::string> description(const std::string &counter) const;
    // True when the configuration marks the counter as a rate.
    bool isRate(const std::string &counter) const;
    size_t descriptionCount() const;
    size_t rateCount() const;

    // A later description of the same counter replaces the earlier one.
    void setDescription(const std::string &counter, const std::string &description);
    void addRate(const std::string &counter);

private:
    mutable std::mutex mutex_;
    std::string path_;
    std::map<std::string, std::string> descriptions_;
    std::set<std::string> rateCounters_;
    std::atomic<int> samplingRate_{kDefaultSamplingRate};
    std::atomic<long long> samplingIntervalMs_{kDefaultSamplingRate * 1000LL};
};

// "<directory of the library>/../dat/monitors/dbgauge.cfg", resolved.
std::string BuildConfigFilePath();

// Builds and keeps the file path, registers the file with store and reads the sampling
// rate ("SamplingRate" of "V$ Monitor"; 5 when absent). A value that is not a positive
// number of seconds (empty, not a number, 0 or less) would sample back to back: it gives
// one second, with a trace line. A missing file is no error: every read then yields its
// default. Then DBGAUGE_SAMPLING_RATE, when set to a number of seconds in range, sets the
// interval; a value out of range or not a number is ignored with a trace line.
void ReadMonitorSettings(ConfigStore *store, ConfigResults &results);
// The same with a given configuration file path.
void ReadMonitorSettingsFrom(ConfigStore *store, ConfigResults &results, const std::string &path);
// The same with a store of its own, for a host that shows what the monitor will keep.
void ReadMonitorSettingsOfFile(const std::string &path, ConfigResults &results);

// Checks "Counters" and "CustomCounters" against kMaxCounterSections. False, with error
// naming the file, the key and the limit, when one is larger.
bool CheckCounterCounts(ConfigStore *store, const ConfigResults &results, std::string &error);

// Adds "Name" -> "Description" of every counter section ("0".."n-1" and
// "Custom0".."Custom(m-1)") to the description map; a later section of the same name
// replaces the description. Without "Description" a counter gets message -95003.
void ReadCounterDescriptions(ConfigStore *store, ConfigResults &results);

// Adds the name of every counter section whose "IsRate" reads as a non-zero integer to
// the rate counter set.
void ReadRateCounters(ConfigStore *store, ConfigResults &results);

// Copies the value of (path, section, key), or fallback when there is none, into dst,
// which holds size bytes: at most size - 1 characters, then a terminator. Returns the
// number of characters kept.
size_t ReadConfigString(ConfigStore *store, const std::string &path, const char *key,
                        const char *section, char *dst, size_t size, const char *fallback);

// The integer value of a key as atoi reads it, or fallback when absent.
int ReadConfigInt(ConfigStore *store, const std::string &path, const char *key,
                  const char *section, int fallback);

// The number of sections of a count key ("Counters", "CustomCounters"): 0 when absent or
// below 1, at most kMaxCounterSections.
int ReadSectionCount(ConfigStore *store, const std::string &path, const char *key);
