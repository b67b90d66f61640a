// Numbers read in the C locale, whatever locale the host process has set.
// posix/c_locale.cpp and win32/c_locale.cpp provide it.
#pragma once

namespace platform {

// Reads the leading number of text exactly as the C library's strtod does (blanks
// skipped; decimal, hexadecimal, "inf" and "nan" spellings; a number too large to hold
// becomes an infinity; 0.0 when there is none), but always with "." as the decimal point.
double StrtodInCLocale(const char *text);

} // namespace platform
