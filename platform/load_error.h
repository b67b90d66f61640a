// The text of the last failed library load on the calling thread, kept by both systems'
// dynamic_library.cpp and read back through os_dynam_error_text (platform/load_error.cpp).
#pragma once

#include <string>

namespace platform {

// Keeps text (cut to the kept size) as this thread's last load failure.
void SetLoadError(const std::string &text);

} // namespace platform
