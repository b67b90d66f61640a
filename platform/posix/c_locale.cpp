// StrtodInCLocale on POSIX systems: strtod_l with the C locale from newlocale.
#include "platform/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {

double StrtodInCLocale(const char *text) {
    // The C locale is never freed: newlocale hands out a shared, static object for it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale == static_cast<locale_t>(0)) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, cLocale);
}

} // namespace platform
