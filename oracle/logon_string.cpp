/*
 * Builds and parses logon strings made of KEY=LENGTH VALUE fields, each followed by a space:
 * server, user and password, then three empty extra fields. LogonStringLength predicts the built
 * length from the same layout LogonStringOf writes, so LogonTooLongText can refuse a logon before
 * BuildLogonString would cut it at kLogonStringMax. ReadLogonField reads a value by its declared
 * length, not up to a space, so values may contain spaces.
 */
#include "oracle/logon_string.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::string_view kServerKey = "srvname=";
constexpr std::string_view kUserKey = "usrname=";
constexpr std::string_view kPasswordKey = "passwd=";
constexpr std::string_view kExtraKeys[] = {"LogonExtra1=", "LogonExtra2=", "LogonExtra3="};

void AppendField(std::string &out, std::string_view key, std::string_view value) {
    out += key;
    out += std::to_string(value.size());
    out += ' ';
    out += value;
    out += ' ';
}

// KEY=LENGTH VALUE and its space.
std::size_t FieldLength(std::size_t keyLength, std::size_t valueLength) {
    // For "srvname=" (8 bytes) and a 5-byte server: 8 + 1 digit + 1 space + 5 + 1 space = 16,
    // exactly what AppendField writes.
    return keyLength + std::to_string(valueLength).size() + 1 + valueLength + 1;
}

// How much of a logon string the three texts may take when their lengths have three
// digits: what the limit leaves after the keys and separators.
std::size_t TextsLimit() { return kLogonStringMax - (LogonStringLength("", "", "") + 6); }

} // namespace

std::size_t LogonStringLength(std::string_view user, std::string_view server,
                              std::string_view password) {
    // For three empty texts: 11 + 11 + 10 for the keyed fields plus 15 for each extra field, 77
    // bytes.
    std::size_t length = FieldLength(kServerKey.size(), server.size()) +
                         FieldLength(kUserKey.size(), user.size()) +
                         FieldLength(kPasswordKey.size(), password.size());
    for (std::string_view key : kExtraKeys)
        length += FieldLength(key.size(), 0);
    return length;
}

std::string LogonStringTooLongText(std::size_t length) {
    return "The logon is too long: its logon string is " + std::to_string(length) +
           " bytes, and a logon string holds at most " + std::to_string(kLogonStringMax) +
           " (the server text, user and password together about " +
           std::to_string(TextsLimit()) + " bytes). Shorten the server text, the user or the "
           "password.";
}

std::string LogonTooLongText(std::string_view user, std::string_view server,
                             std::string_view password) {
    const std::size_t length = LogonStringLength(user, server, password);
    // A length equal to kLogonStringMax still passes, because BuildLogonString keeps that many
    // bytes plus the terminator.
    return length <= kLogonStringMax ? std::string() : LogonStringTooLongText(length);
}

std::string LogonStringOf(std::string_view user, std::string_view server,
                          std::string_view password) {
    std::string text;
    AppendField(text, kServerKey, server);
    AppendField(text, kUserKey, user);
    AppendField(text, kPasswordKey, password);
    for (std::string_view key : kExtraKeys)
        AppendField(text, key, "");
    return text;
}

// out needs room for kLogonStringMax + 1 bytes; a longer text is cut, possibly inside a field,
// which LogonTooLongText lets a caller detect beforehand.
void BuildLogonString(char *out, const char *user, const char *server, const char *password) {
    const std::string text = LogonStringOf(user, server, password);
    const std::size_t kept = std::min(text.size(), kLogonStringMax);
    std::memcpy(out, text.data(), kept);
    out[kept] = '\0';
}

int ReadLogonField(const char **cursor, char *dst, std::size_t dstSize) {
    // The key's name is never checked, only that an '=' follows it, so fields are matched by
    // position.
    const char *equals = std::strchr(*cursor, '=');
    if (equals == nullptr) return -1;

    const char *digits = equals + 1;
    const char *p = digits;
    std::size_t length = 0;
    // The bound stops a long run of digits from overflowing length.
    while (*p >= '0' && *p <= '9') {
        length = length * 10 + static_cast<std::size_t>(*p - '0');
        if (length > kLogonStringMax * 16) return -1; // no real field is this long
        ++p;
    }
    // At least one digit and then one space are required: "usrname=3 bob " gives length 3 and a
    // value starting at "bob".
    if (p == digits || *p != ' ') return -1;

    const char *value = p + 1;
    if (strnlen(value, length) < length) return -1; // declares more than it holds

    // dstSize 0 skips the field without storing it; a value longer than dstSize - 1 is truncated,
    // yet the cursor still moves past its full declared length.
    if (dstSize > 0) {
        const std::size_t kept = std::min(length, dstSize - 1);
        std::memcpy(dst, value, kept);
        dst[kept] = '\0';
    }
    // Skip the value and the space that ends the field; the last field may end the text.
    const char *next = value + length;
    *cursor = (*next == ' ') ? next + 1 : next;
    return 0;
}

bool ReadLogonFields(const char *logonString, LogonFields &fields) {
    if (logonString == nullptr)
        return false;
    // No field can be longer than the whole text.
    std::string buffer(std::strlen(logonString) + 1, '\0');
    const char *cursor = logonString;
    for (std::string *field : {&fields.server, &fields.user, &fields.password}) {
        // A failure leaves the fields read before it already assigned; fields after the password
        // are never read.
        if (ReadLogonField(&cursor, buffer.data(), buffer.size()) != 0)
            return false;
        field->assign(buffer.c_str());
    }
    return true;
}
