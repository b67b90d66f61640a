#include "tools/text/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace watch {

namespace {

// Beyond this a double no longer holds every integer, and grouped digits would be noise.
constexpr double kLargestPlain = 1e15;

std::string Fixed(double value, int decimals) {
    if (std::fabs(value) >= kLargestPlain) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3e", value);
        return text;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return GroupThousands(text);
}

int RateDecimals(double rate) { return std::fabs(rate) < 10 ? 2 : 1; }

// A value of a measurement without its unit: a rate with the decimals of its size, a value
// as an integer when it is whole.
std::string NumberText(double value, bool isRate) {
    if (isRate)
        return Fixed(value, RateDecimals(value));
    return Fixed(value, value == std::nearbyint(value) ? 0 : 2);
}

std::string BytesText(double value, bool isRate) {
    static const char *const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    size_t unit = 0;
    double scaled = value;
    while (std::fabs(scaled) >= 1024 && unit + 1 < std::size(kUnits)) {
        scaled /= 1024;
        ++unit;
    }
    // Whole bytes as integers; a fraction of a byte only in a rate, and every multiple
    // with one decimal.
    const bool whole = unit == 0 && scaled == std::nearbyint(scaled);
    std::string text = Fixed(scaled, whole ? 0 : 1);
    // A value that rounds up to the next unit ("1024.0 KiB") moves to it.
    if (unit + 1 < std::size(kUnits) && (text == "1,024.0" || text == "-1,024.0")) {
        text = scaled < 0 ? "-1.0" : "1.0";
        ++unit;
    }
    return text + " " + kUnits[unit] + (isRate ? "/s" : "");
}

struct LocalTime {
    std::tm fields{};
    int millis = 0;
};

LocalTime Local(double time) {
    const double millis = std::floor(time * 1000.0);
    LocalTime local;
    const auto seconds = static_cast<std::time_t>(std::floor(millis / 1000.0));
    local.millis = static_cast<int>(millis - static_cast<double>(seconds) * 1000.0);
    localtime_r(&seconds, &local.fields);
    return local;
}

} // namespace

std::string GroupThousands(const std::string &number) {
    const size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    size_t digitsEnd = sign;
    while (digitsEnd < number.size() && number[digitsEnd] >= '0' && number[digitsEnd] <= '9')
        ++digitsEnd;
    std::string grouped = number.substr(0, sign);
    for (size_t i = sign; i < digitsEnd; ++i) {
        if (i > sign && (digitsEnd - i) % 3 == 0)
            grouped += ',';
        grouped += number[i];
    }
    return grouped + number.substr(digitsEnd);
}

std::string ValueText(double value, bool isRate, Unit unit) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    if (value == 0)
        value = 0; // no "-0"
    switch (unit) {
    case Unit::Bytes:
        return BytesText(value, isRate);
    case Unit::Milliseconds:
        return NumberText(value, isRate) + (isRate ? " ms/s" : " ms");
    case Unit::Count:
        break;
    }
    return NumberText(value, isRate) + (isRate ? "/s" : "");
}

std::string ValueText(double value) { return ValueText(value, false, Unit::Count); }

std::optional<std::string> ExactNumber(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string IsoTime(double time) {
    const LocalTime local = Local(time);
    const std::tm &t = local.fields;
    const long offset = t.tm_gmtoff / 60;
    const long absolute = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  local.millis, offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::string ClockText(double time) {
    const std::tm &t = Local(time).fields;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string DurationText(double seconds) {
    // Up to a hundred years; anything longer (or not a number) is not a run's length.
    const double bounded = seconds > 0 ? std::min(seconds, 100.0 * 365 * 86400) : 0.0;
    const auto whole = static_cast<long long>(bounded);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace watch
