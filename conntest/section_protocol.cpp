#include "conntest/section_protocol.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace conntest {

std::chrono::milliseconds TestTimeLimit() {
    int seconds = kDefaultLimitSeconds;
    if (const char *text = std::getenv(kLimitVariable)) {
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && value >= 1 &&
            value <= kDefaultLimitSeconds)
            seconds = static_cast<int>(value);
    }
    return std::chrono::seconds(seconds);
}

std::chrono::milliseconds ChildTimeLimit() { return TestTimeLimit() * 5 / 6; }

std::string SectionMappingName(unsigned long tick, long processId) {
    return std::to_string(tick) + "_" + std::to_string(processId);
}

bool WriteRequest(char *section, const char *logonString) {
    const size_t length = logonString != nullptr ? std::strlen(logonString) : 0;
    if (length >= kSectionSize)
        return false;
    std::memcpy(section, logonString != nullptr ? logonString : "", length);
    section[length] = '\0';
    return true;
}

std::string TakeRequest(char *section) {
    std::string request(section, strnlen(section, kSectionSize - 1));
    explicit_bzero(section, kSectionSize);
    return request;
}

void WriteFailureText(char *section, const char *text) {
    const size_t length = text != nullptr ? strnlen(text, kSectionSize - 1) : 0;
    if (length > 0)
        std::memcpy(section, text, length);
    section[length] = '\0';
}

std::string ReadFailureText(const char *section) {
    return std::string(section, strnlen(section, kSectionSize - 1));
}

} // namespace conntest
