// UsableSectionName: the argument check of SharedSection::Create and Open on every system.
#include "platform/section_name.h"

#include "platform/shared_memory.h"

namespace platform {

std::string UsableSectionName(std::string_view mappingName, size_t size, std::string &error) {
    std::string name = SharedMemoryName(mappingName);
    if (name.empty() || size == 0) {
        error = "\"" + std::string(mappingName) + "\" cannot name a shared memory section";
        return {};
    }
    return name;
}

} // namespace platform
