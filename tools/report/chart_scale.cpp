#include "tools/report/chart_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace watch {

namespace {

constexpr int kStepsPerAxis = 5;

// The smallest 1, 2 or 5 times a power of ten that is at least `at_least` (> 0); 0 when
// there is none in doubles.
double NiceStep(double atLeast) {
    const double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    if (!(power > 0) || !std::isfinite(power))
        return 0;
    const double fraction = atLeast / power;
    // A fraction a rounding error above 1, 2 or 5 keeps that step.
    const double nice = fraction <= 1 + 1e-9 ? 1 : fraction <= 2 + 1e-9 ? 2 : fraction <= 5 + 1e-9 ? 5 : 10;
    return nice * power;
}

// The power of 1000 (or of 1024 for bytes) whose prefix a value of magnitude `size` is
// shown with, at most `largest`.
int PrefixPower(double size, double base, int largest) {
    if (!(size >= base))
        return 0;
    // A value a rounding error below 1000 is shown as 1k, not as 1000.
    const int power = static_cast<int>(std::floor(std::log(size * (1 + 1e-9)) / std::log(base)));
    return std::clamp(power, 0, largest);
}

// value with `decimals` decimals, trailing zeros after the point dropped.
std::string Trimmed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.')
            shown.pop_back();
    }
    return shown == "-0" ? "0" : shown;
}

// The decimals that tell apart two values `step` apart once divided by `scale`.
int DecimalsFor(double step, double scale) {
    const double scaled = step / scale;
    if (!(scaled > 0) || !std::isfinite(scaled))
        return 0;
    return std::clamp(static_cast<int>(std::ceil(-std::log10(scaled) - 1e-9)), 0, 9);
}

// The local clock's distance from UTC at `time`, in seconds.
double UtcOffset(double time) {
    const auto seconds = static_cast<std::time_t>(std::floor(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    return static_cast<double>(local.tm_gmtoff);
}

// The smallest round step of time that divides span into fewer than `most` steps (most > 0).
double TimeStep(double span, size_t most) {
    static const double kSteps[] = {1,    2,    5,    10,   15,    30,    60,    120,  300,
                                    600,  900,  1800, 3600, 7200,  10800, 21600, 43200, 86400};
    for (double candidate : kSteps) {
        if (span / candidate < static_cast<double>(most))
            return candidate;
    }
    return std::ceil(span / static_cast<double>(most) / 86400.0) * 86400.0;
}

} // namespace

ValueAxis ValueAxisOf(double least, double most, Unit unit) {
    const double low = std::min(least, 0.0), high = std::max(most, 0.0);
    ValueAxis axis;
    if (low == high) // a series that is zero throughout
        axis.low = 0, axis.high = 1;
    else
        axis.low = low, axis.high = high;
    // Bytes step in multiples of the binary prefix of the largest value.
    const double scale =
        unit == Unit::Bytes
            ? std::pow(1024.0, PrefixPower(std::max(-axis.low, axis.high), 1024, 6))
            : 1.0;
    const double step = NiceStep((axis.high - axis.low) / scale / kStepsPerAxis) * scale;
    if (!(step > 0) || !std::isfinite(step)) {
        // Values at the ends of what doubles hold: the axis is their range, in one step.
        axis.step = axis.high - axis.low;
        axis.ticks = {axis.low, axis.high};
        return axis;
    }
    const double first = std::floor(axis.low / step + 1e-9), last = std::ceil(axis.high / step - 1e-9);
    axis.step = step;
    axis.low = first * step;
    axis.high = last * step;
    for (double i = first; i <= last; ++i)
        axis.ticks.push_back(i * step);
    return axis;
}

std::string TickLabel(double value, double step, Unit unit) {
    if (value == 0 || std::fabs(value) < std::fabs(step) * 1e-9)
        return "0";
    const double size = std::fabs(value);
    if (unit == Unit::Bytes) {
        static const char *const kBinary[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
        const int power = PrefixPower(size, 1024, static_cast<int>(std::size(kBinary)) - 1);
        const double scale = std::pow(1024.0, power);
        return Trimmed(value / scale, DecimalsFor(step, scale)) + " " + kBinary[power];
    }
    static const char *const kDecimal[] = {"", "k", "M", "G", "T", "P", "E"};
    if (size >= 1e21) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        return text;
    }
    const int power = PrefixPower(size, 1000, static_cast<int>(std::size(kDecimal)) - 1);
    const double scale = std::pow(1000.0, power);
    return Trimmed(value / scale, DecimalsFor(step, scale)) + kDecimal[power];
}

std::vector<double> TimeTicks(double low, double high, size_t most) {
    std::vector<double> ticks;
    if (!(high >= low) || most == 0)
        return ticks;
    const double step = TimeStep(high - low, most);
    // Round times of the local clock: a step of an hour in a zone at UTC+5:30 falls on
    // the local hour.
    const double offset = UtcOffset(low);
    const double first = std::ceil((low + offset) / step - 1e-9);
    for (double i = first; ticks.size() < most; ++i) {
        const double tick = i * step - offset;
        if (tick > high + 1e-6)
            break;
        ticks.push_back(tick);
    }
    return ticks;
}

std::string ClockLabel(double time) {
    // A tick a rounding error below a whole second shows that second.
    const auto seconds = static_cast<std::time_t>(std::floor(time + 1e-6));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::vector<double> ElapsedTicks(double origin, double low, double high, size_t most) {
    std::vector<double> ticks;
    if (!(high >= low) || most == 0 || !std::isfinite(origin))
        return ticks;
    const double step = TimeStep(high - low, most);
    const double first = std::ceil((low - origin) / step - 1e-9);
    for (double i = first; ticks.size() < most; ++i) {
        const double tick = origin + i * step;
        if (tick > high + 1e-6)
            break;
        ticks.push_back(tick);
    }
    return ticks;
}

std::string ElapsedLabel(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", std::round(seconds) == 0 ? 0.0 : std::round(seconds));
    return text;
}

std::string UtcOffsetLabel(double time) {
    const long offset = std::lround(UtcOffset(time) / 60);
    if (offset == 0)
        return "UTC";
    char text[48];
    std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

} // namespace watch
