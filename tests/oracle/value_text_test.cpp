// How a fetched value text becomes the sampled number: the C library's strtod over the
// whole text, in every spelling it reads (hexadecimal, infinities, NaN, overflow), with
// "." as the decimal point whatever the process's locale.
#include "oracle/queries.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Converted(const char *text) {
    FetchedValue fetched;
    std::strncpy(fetched.text, text, sizeof fetched.text - 1);
    char error[kQueryErrorSize] = "";
    const double value = ReportQueryValue(fetched, error, "SELECT x");
    EXPECT_STREQ(error, "") << text;
    return value;
}

// Equal as numbers, or both NaN (which never compare equal).
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(ValueText, ConvertedAsTheCLibraryReadsIt) {
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"42", 42.0},
        {"  \t12.5", 12.5},
        {"+7", 7.0},
        {"-3.25e2", -325.0},
        {"12,5", 12.0},  // the conversion stops at a decimal comma
        {"1.5e3 rows", 1500.0},
        {"abc", 0.0},
        {"", 0.0},
        {"0x10", 16.0},  // hexadecimal, as strtod reads it
        {"0X1p-2", 0.25},
        {"1e-400", 0.0}, // underflow
        {"1e309", HUGE_VAL},
        {"-1e309", -HUGE_VAL},
        {"inf", HUGE_VAL},
        {"-Infinity", -HUGE_VAL},
        {"NaN", std::nan("")},
    };
    for (const auto &c : cases) {
        const double value = Converted(c.text);
        EXPECT_TRUE(Same(value, c.expected)) << "'" << c.text << "' gave " << value;
        EXPECT_TRUE(Same(value, std::strtod(c.text, nullptr))) << "'" << c.text << "'";
    }
}

// A failed fetch leaves the preset "2.2", which still converts; its error text is kept.
TEST(ValueText, FailedFetchKeepsThePresetValueAndItsText) {
    FetchedValue fetched;
    fetched.fetchRc = 1403;
    fetched.clientError = "ORA-01403: no data found";
    char error[kQueryErrorSize] = "";
    EXPECT_EQ(ReportQueryValue(fetched, error, "SELECT 1 WHERE false"), 2.2);
    EXPECT_STREQ(error, "ORA-01403: no data found");
}

// A host that set a locale with a decimal comma still gets "." read as the decimal point.
TEST(ValueText, HostLocaleDoesNotChangeTheDecimalPoint) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char *commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char *set = nullptr;
    for (const char *name : commaLocales)
        if ((set = std::setlocale(LC_NUMERIC, name)) != nullptr)
            break;
    if (set == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const double dotted = Converted("12.5");
    const double hex = Converted("0x1.8p1");
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(dotted, 12.5);
    EXPECT_EQ(hex, 3.0);
}

} // namespace
