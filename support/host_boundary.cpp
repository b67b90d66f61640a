// Copies of strings for the host: plain malloc blocks, so that the host (or the library's
// release exports) frees them with free on every platform.
#include "support/host_boundary.h"

#include <cstdlib>
#include <cstring>

namespace boundary {

char *CopyForHost(std::string_view text) noexcept {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        return nullptr;
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

char *CopyForHostOrThrow(std::string_view text) {
    char *copy = CopyForHost(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

} // namespace boundary
