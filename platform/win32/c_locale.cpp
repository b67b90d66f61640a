// StrtodInCLocale on Windows: _strtod_l with the C runtime's "C" locale object.
#include "platform/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {

double StrtodInCLocale(const char *text) {
    // Made once and kept for the life of the module: nothing to free at its unload.
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    if (cLocale == nullptr) return std::strtod(text, nullptr);
    return _strtod_l(text, nullptr, cLocale);
}

} // namespace platform
