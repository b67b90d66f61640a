// The texts of values and times.
#include "tests/tools/crafted_run.h"
#include "tools/text/value_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using watch::Unit;

TEST(ValueFormat, OneFormPerKindOfValue) {
    struct Case {
        double value;
        bool rate;
        Unit unit;
        const char *text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case gives a value, whether it is a rate, and its unit, with the text it must produce.
    const Case cases[] = {
        // Counts: whole values as grouped integers, others with two decimals.
        {40181095, false, Unit::Count, "40,181,095"},
        {-1234567, false, Unit::Count, "-1,234,567"},
        {0, false, Unit::Count, "0"},
        {-0.0, false, Unit::Count, "0"},
        {999, false, Unit::Count, "999"},
        {2.2, false, Unit::Count, "2.20"},
        {1234.5, false, Unit::Count, "1,234.50"},
        // Rates: two decimals below 10, one from 10 on.
        {0.05, true, Unit::Count, "0.05/s"},
        {7.126, true, Unit::Count, "7.13/s"},
        {1234.56, true, Unit::Count, "1,234.6/s"},
        {0, true, Unit::Count, "0.00/s"},
        // Bytes in binary units: whole bytes as integers, multiples with one decimal.
        {40181095, false, Unit::Bytes, "38.3 MiB"},
        {512, false, Unit::Bytes, "512 B"},
        {1024, false, Unit::Bytes, "1.0 KiB"},
        {1048575, false, Unit::Bytes, "1.0 MiB"}, // 1023.999 KiB does not show as 1,024.0 KiB
        {1023.99, false, Unit::Bytes, "1.0 KiB"},
        {1536, true, Unit::Bytes, "1.5 KiB/s"},
        {0.5, true, Unit::Bytes, "0.5 B/s"},
        {5.0 * 1024 * 1024 * 1024 * 1024, false, Unit::Bytes, "5.0 TiB"},
        {-2048, false, Unit::Bytes, "-2.0 KiB"},
        // Milliseconds keep their unit.
        {12, false, Unit::Milliseconds, "12 ms"},
        {3.5, true, Unit::Milliseconds, "3.50 ms/s"},
        // No grouped noise past the digits a double holds; no text for a non-number.
        {1e20, false, Unit::Count, "1.000e+20"},
        {nan, false, Unit::Count, "NaN"},
        {-std::numeric_limits<double>::infinity(), true, Unit::Count, "-inf"},
    };
    // The expected text is the trace label, so a failure names its case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(watch::ValueText(c.value, c.rate, c.unit), c.text);
    }
}

TEST(ValueFormat, GroupsOnlyTheIntegerDigits) {
    // Grouping works on the text alone: it keeps a leading sign and leaves the digits after the
    // point as they are, so an empty text stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},           {"0", "0"},         {"999", "999"},         {"1000", "1,000"},
        {"123456", "123,456"}, {"-100000.5", "-100,000.5"}, {"+1234", "+1,234"},
        {"0.123456", "0.123456"}, {"1234567.1234567", "1,234,567.1234567"},
    };
    for (const auto &[number, grouped] : cases)
        EXPECT_EQ(watch::GroupThousands(number), grouped) << number;
}

// ExactNumber gives the shortest text that reads back as the same double, and no text at all for
// NaN or infinity.
TEST(ValueFormat, ExactNumbersAreShortAndReadBackTheSame) {
    EXPECT_EQ(watch::ExactNumber(2.2), "2.2");
    EXPECT_EQ(watch::ExactNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(watch::ExactNumber(40181095), "40181095");
    EXPECT_EQ(watch::ExactNumber(-0.5), "-0.5");
    EXPECT_FALSE(watch::ExactNumber(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(watch::ExactNumber(std::numeric_limits<double>::infinity()));
    // Round trips through strtod must hold even for the smallest subnormal and the largest finite
    // double.
    for (double value : {2.2, 1.0 / 3, 1e300, 5e-324, 123456789.123456789, -7.77e-7,
                         std::numeric_limits<double>::max()}) {
        const auto text = watch::ExactNumber(value);
        ASSERT_TRUE(text);
        EXPECT_EQ(std::strtod(text->c_str(), nullptr), value) << *text;
    }
}

TEST(ValueFormat, TimesInLocalTimeWithTheirOffset) {
    struct Case {
        const char *zone;
        double time;
        const char *iso, *clock;
    };
    // Zones are POSIX TZ strings, where the sign is the reverse of the offset: IST-5:30 is 5:30
    // ahead of UTC, so 0.5 s shows as 05:30:00.500+05:30, and ABC+3 is three hours behind.
    // Milliseconds are cut down, not rounded: .9996 shows as .999 and stays in the same second.
    const Case cases[] = {
        {"UTC", 0.123, "1970-01-01T00:00:00.123+00:00", "00:00:00"},
        {"UTC", 1797107101.9996, "2026-12-12T20:25:01.999+00:00", "20:25:01"},
        {"IST-5:30", 0.5, "1970-01-01T05:30:00.500+05:30", "05:30:00"},
        {"ABC+3", 0, "1969-12-31T21:00:00.000-03:00", "21:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iso);
        watch_test::LocalZone zone(c.zone);
        EXPECT_EQ(watch::IsoTime(c.time), c.iso);
        EXPECT_EQ(watch::ClockText(c.time), c.clock);
    }
}

TEST(ValueFormat, DurationsAsAClockShowsThem) {
    // Seconds are cut down, so 7.9 shows as 0:07, and negative values and NaN show as 0:00. Hours
    // appear only from 3600 s on, and a huge value gives a fixed largest text rather than
    // overflowing.
    const std::pair<double, const char *> cases[] = {
        {0, "0:00"},      {7.9, "0:07"},   {750, "12:30"},
        {3723, "1:02:03"}, {-5, "0:00"},    {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {1e300, "876000:00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(watch::DurationText(seconds), text) << seconds;
}

} // namespace
