// Named shared memory sections between two processes: POSIX shared memory
// (posix/shared_memory.cpp) or Windows file mappings (win32/shared_memory.cpp).
//
// A section is addressed by a mapping name of the caller's choosing. Both sides turn that
// name into the shm_open name with SharedMemoryName, so a creator and an opener always
// agree on it. A section is created readable and writable by its owner only, zero-filled,
// and never replaces an existing one. Once both sides have mapped it, its name can be
// removed: the memory lives on until the last mapping goes, and nothing of it is left
// under /dev/shm should either process die.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The system's name of mappingName. On Windows: "Local\\dbgauge." followed by the name,
// empty when it is empty, holds a '\\' or is too long. On POSIX systems, the shm_open name: "/dbgauge." followed by the name, with every byte
// other than a letter, a digit, '.', '_' and '-' written as '%' and two hex digits.
// Empty when mappingName is empty or the result would be longer than a file name may be.
std::string SharedMemoryName(std::string_view mappingName);

// Overwrites size bytes at data with zeros in a way the compiler cannot leave out: for
// secrets that pass through a section.
void WipeMemory(void *data, size_t size);

class SharedSection {
public:
    // Creates a new section of size bytes (mode 0600, zero-filled) and maps it. Null with
    // error set when the name is not usable, a section of that name exists, or the system
    // refuses; nameTaken (when given) is set to whether the failure was an existing
    // section of that name, so that a caller can try another name. The creator owns the
    // section: destroying it wipes its bytes and removes the name if it is still there.
    static std::unique_ptr<SharedSection> Create(std::string_view mappingName, size_t size,
                                                 std::string &error, bool *nameTaken = nullptr);
    // Maps the existing section of that name, size bytes, for reading and writing. Null
    // with error set when there is none or it is smaller than size.
    static std::unique_ptr<SharedSection> Open(std::string_view mappingName, size_t size,
                                               std::string &error);

    ~SharedSection();
    SharedSection(const SharedSection &) = delete;
    SharedSection &operator=(const SharedSection &) = delete;

    // Removes the section's name now (either side may): no one can open it any more, and
    // the memory stays mapped on both sides. Removing a name already gone is harmless.
    void RemoveName();

    char *data() const { return data_; }
    size_t size() const { return size_; }
    // The shm_open name, as it appears under /dev/shm.
    const std::string &systemName() const { return systemName_; }

private:
    SharedSection(std::string systemName, char *data, size_t size, bool owner);

    std::string systemName_;
    char *data_;
    size_t size_;
    bool owner_;
    bool nameRemoved_ = false;
    // Windows: the creator's handle of the mapping, which keeps its name alive.
    [[maybe_unused]] void *systemHandle_ = nullptr;
};

} // namespace platform
