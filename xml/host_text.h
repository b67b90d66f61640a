// The host's document text as the reader takes it: a byte string that ends at its first
// NUL byte, in UTF-8 (the host's code page here) unless its XML declaration names
// ISO-8859-1, which is converted to UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length in bytes of a text that the host passes: up to its first NUL byte; 0 for
// null. Nothing beyond that byte is ever read.
size_t HostTextLength(const char *text);

// The text as UTF-8 into utf8: as it is when its declaration names no encoding or UTF-8,
// converted byte by byte when it names ISO-8859-1 (also "latin1"). False for any other
// declared encoding: a byte string cannot carry UTF-16, and other code pages are not
// read. A text beginning with a UTF-16 byte-order mark is passed on as it is and is then
// refused as not UTF-8.
bool HostTextToUtf8(std::string_view text, std::string &utf8);
