// Shared memory sections on Windows: named file mappings backed by the paging file. A
// mapping's name lasts while a handle to it is open: the creator keeps its handle until
// RemoveName, and an opener closes its own once the view is mapped.
#include "platform/shared_memory.h"

#include "platform/section_name.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

constexpr std::string_view kNamePrefix = "Local\\dbgauge.";

// Joins the action, the section's name and the code from GetLastError, as in "cannot open the
// shared memory section <name>: system error 2".
std::string SystemError(const char *what, const std::string &name, DWORD error) {
    return std::string(what) + " " + name + ": system error " + std::to_string(error);
}

} // namespace

// Object names take any character but '\'; the prefix keeps the session's namespace.
std::string SharedMemoryName(std::string_view mappingName) {
    // An empty name, a name holding a backslash, or one whose prefixed length reaches MAX_PATH
    // (260) gives an empty string; a 250-character name already fails once the prefix is added.
    if (mappingName.empty() || mappingName.find('\\') != std::string_view::npos ||
        kNamePrefix.size() + mappingName.size() >= MAX_PATH)
        return {};
    return std::string(kNamePrefix) + std::string(mappingName);
}

void WipeMemory(void *data, size_t size) { SecureZeroMemory(data, size); }

// Only Create and Open build sections. The owner flag marks the creator, and it decides whether
// the destructor clears the bytes.
SharedSection::SharedSection(std::string systemName, char *data, size_t size, bool owner)
    : systemName_(std::move(systemName)), data_(data), size_(size), owner_(owner) {}

// The creator zeroes the shared bytes while its view is still mapped, then unmaps and lets go of
// the name.
SharedSection::~SharedSection() {
    if (owner_)
        WipeMemory(data_, size_);
    UnmapViewOfFile(data_);
    RemoveName();
}

// Running twice is harmless: the destructor calls it again after an explicit call, and
// nameRemoved_ makes that call do nothing. Closing the creator's handle lets the system drop the
// name once no other handle holds it.
void SharedSection::RemoveName() {
    if (nameRemoved_)
        return;
    if (systemHandle_ != nullptr)
        CloseHandle(systemHandle_);
    systemHandle_ = nullptr;
    nameRemoved_ = true;
}

std::unique_ptr<SharedSection> SharedSection::Create(std::string_view mappingName, size_t size,
                                                     std::string &error, bool *nameTaken) {
    if (nameTaken != nullptr)
        *nameTaken = false;
    const std::string name = UsableSectionName(mappingName, size, error);
    if (name.empty())
        return nullptr;
    // The 64-bit size is split into the high and low 32-bit halves that CreateFileMappingA takes:
    // 5 GiB (0x140000000) gives 1 and 0x40000000.
    const auto wide = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(wide >> 32),
                                        static_cast<DWORD>(wide & 0xFFFFFFFFu), name.c_str());
    // Read at once, because an existing mapping still comes back as a valid handle and is reported
    // only through this code, and the CloseHandle below could change it.
    const DWORD created = GetLastError();
    if (mapping == nullptr || created == ERROR_ALREADY_EXISTS) {
        // Never take over a section that someone else made under this name.
        if (mapping != nullptr)
            CloseHandle(mapping);
        if (nameTaken != nullptr)
            *nameTaken = created == ERROR_ALREADY_EXISTS;
        error = SystemError("cannot create the shared memory section", name, created);
        return nullptr;
    }
    // A new mapping of the paging file is zero-filled.
    void *data = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (data == nullptr) {
        error = SystemError("cannot map the shared memory section", name, GetLastError());
        CloseHandle(mapping);
        return nullptr;
    }
    std::unique_ptr<SharedSection> section(
        new SharedSection(name, static_cast<char *>(data), size, true));
    // Keeping the creator's handle keeps the name alive until RemoveName closes it.
    section->systemHandle_ = mapping;
    return section;
}

std::unique_ptr<SharedSection> SharedSection::Open(std::string_view mappingName, size_t size,
                                                   std::string &error) {
    const std::string name = UsableSectionName(mappingName, size, error);
    if (name.empty())
        return nullptr;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (mapping == nullptr) {
        error = SystemError("cannot open the shared memory section", name, GetLastError());
        return nullptr;
    }
    // A length of 0 maps the whole mapping, whatever size its creator chose.
    void *data = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    // Saved before CloseHandle, which may overwrite the last error. Closing the handle here is
    // enough for an opener, because the mapped view keeps the mapping itself alive.
    const DWORD failure = GetLastError();
    CloseHandle(mapping);
    if (data == nullptr) {
        error = SystemError("cannot map the shared memory section", name, failure);
        return nullptr;
    }
    MEMORY_BASIC_INFORMATION region{};
    // RegionSize counts the page-rounded bytes from the view's start, so a section made smaller
    // than size is turned away before a caller could index past its end.
    if (VirtualQuery(data, &region, sizeof region) == 0 || region.RegionSize < size) {
        UnmapViewOfFile(data);
        error = "the shared memory section " + name + " is smaller than " +
                std::to_string(size) + " bytes";
        return nullptr;
    }
    return std::unique_ptr<SharedSection>(
        new SharedSection(name, static_cast<char *>(data), size, false));
}

} // namespace platform
