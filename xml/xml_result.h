// Result codes of the document operations and their texts. A code keeps the 32-bit form
// that the host's dialogs know from their own document libraries: negative for a failure.
#pragma once

#include <cstdint>
#include <string>

using XmlResult = int32_t;

// The codes the document operations produce themselves.
inline constexpr XmlResult kXmlOutOfMemory = static_cast<XmlResult>(0x8007000EU);
inline constexpr XmlResult kXmlQueryFailed = static_cast<XmlResult>(0x80004005U);
inline constexpr XmlResult kXmlUnexpected = static_cast<XmlResult>(0x8000FFFFU);

// The text of a result code: our own text for the codes above that have one; otherwise
// "IDispatch error #N" with N = code - 0x80040200 for codes from 0x80040201 to
// 0x8004FFFF, and "Unknown error 0xCODE" (upper-case hexadecimal) for any other code.
std::string ErrorText(XmlResult code);
