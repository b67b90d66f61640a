// The check that both systems' SharedSection::Create and Open make first: the system's
// name of a mapping name and a size they can use (platform/section_name.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// SharedMemoryName(mappingName); empty, with error set, when that is empty or size is 0.
std::string UsableSectionName(std::string_view mappingName, size_t size, std::string &error);

} // namespace platform
