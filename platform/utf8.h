// UTF-8 decoding and encoding, one code point at a time: the one strict decoder that the
// library's document reader and the reference host's texts share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The code point that starts at pos, with pos moved past it. A byte that does not begin a
// well-formed sequence (stray continuation, overlong form, surrogate, cut sequence, a
// value above U+10FFFF) gives kNotUtf8 and moves pos by one byte.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
char32_t NextCodePoint(std::string_view text, size_t &pos);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(std::string &out, char32_t codePoint);
