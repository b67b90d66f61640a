// The last load failure of each thread, and os_dynam_error_text, the same on every system.
#include "platform/load_error.h"

#include "platform/dynamic_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// A plain array: a thread-local object with a destructor would keep the library from
// ever being unloaded.
constexpr size_t kLoadErrorSize = 1024;
thread_local char lastLoadError[kLoadErrorSize];
} // namespace

void SetLoadError(const std::string &text) {
    const size_t kept = std::min(text.size(), kLoadErrorSize - 1);
    std::memcpy(lastLoadError, text.data(), kept);
    lastLoadError[kept] = '\0';
}

char *os_dynam_error_text() {
    const size_t size = std::strlen(lastLoadError) + 1;
    auto *copy = static_cast<char *>(std::malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, lastLoadError, size);
    return copy;
}

void os_dynam_free_error_text(char *text) { std::free(text); }

} // namespace platform
