#include "tools/run/interval.h"

#include "support/config_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace watch {

double MinimumInterval() { return kMinimumOverrideMs / 1000.0; }
double MaximumInterval() { return kMaximumOverrideMs / 1000.0; }

std::optional<double> ParseSeconds(const std::string &text, bool allowZero) {
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || (seconds == 0 && !allowZero))
        return std::nullopt;
    return seconds;
}

std::optional<double> ParseDuration(const std::string &text) {
    struct Unit {
        char suffix;
        double seconds;
    };
    static constexpr Unit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}};
    for (const Unit &unit : kUnits) {
        if (text.size() > 1 && text.back() == unit.suffix) {
            const auto count = ParseSeconds(text.substr(0, text.size() - 1), true);
            if (!count || !std::isfinite(*count * unit.seconds))
                return std::nullopt;
            return *count * unit.seconds;
        }
    }
    return ParseSeconds(text, true);
}

std::optional<double> ParseInterval(const std::string &text) {
    const auto seconds = ParseSeconds(text, false);
    // The monitor keeps whole milliseconds: the bounds are compared as it compares them.
    if (!seconds || !(*seconds * 1000 >= kMinimumOverrideMs) ||
        !(*seconds * 1000 <= kMaximumOverrideMs))
        return std::nullopt;
    return seconds;
}

void PaceMonitorAt(double seconds) {
    // Whole milliseconds, as the monitor keeps them; %.3f needs no locale of its own for
    // the digits and the point the monitor's strtod reads in the "C" locale of this program.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::round(seconds * 1000) / 1000);
    setenv(kSamplingRateVariable, text, 1);
}

double MonitorInterval(const std::string &configurationFile) {
    ConfigResults results;
    ReadMonitorSettingsOfFile(configurationFile, results);
    return results.samplingIntervalMs() / 1000.0;
}

} // namespace watch
