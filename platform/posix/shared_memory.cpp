// Shared memory sections on POSIX systems: shm_open and mmap.
#include "platform/shared_memory.h"

#include "platform/section_name.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The leading '/' and the fixed prefix begin every system name; the length check below counts
// everything after that '/'.
constexpr std::string_view kNamePrefix = "/dbgauge.";

// Every other byte, '/' and '%' included, is escaped, so the result holds no further '/' and two
// different mapping names never give the same system name.
bool KeptAsIs(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
}

// Callers pass errno as it was at the failure, since later calls may change it.
std::string SystemError(const char *what, const std::string &name, int error) {
    return std::string(what) + " " + name + ": " + std::strerror(error);
}

// Closes fd, keeping errno of the failure that is being reported.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

} // namespace

std::string SharedMemoryName(std::string_view mappingName) {
    if (mappingName.empty())
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    // A space (0x20) becomes "%20", so "a b" gives "/dbgauge.a%20b"; an escaped byte uses three
    // bytes of the length limit.
    std::string name(kNamePrefix);
    for (char c : mappingName) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptAsIs(byte)) {
            name += c;
        } else {
            name += '%';
            name += kHex[byte >> 4];
            name += kHex[byte & 0x0F];
        }
        // The name after its leading '/' is one file name under /dev/shm.
        if (name.size() - 1 > NAME_MAX)
            return {};
    }
    return name;
}

void WipeMemory(void *data, size_t size) { explicit_bzero(data, size); }

SharedSection::SharedSection(std::string systemName, char *data, size_t size, bool owner)
    : systemName_(std::move(systemName)), data_(data), size_(size), owner_(owner) {}

// The wipe comes first, while data_ is still mapped, and with a shared mapping it also clears the
// bytes the other side sees; an opener only unmaps.
SharedSection::~SharedSection() {
    if (owner_)
        WipeMemory(data_, size_);
    munmap(data_, size_);
    if (owner_)
        RemoveName();
}

void SharedSection::RemoveName() {
    // The flag keeps the name from being removed twice; a second removal could remove a newer
    // section that someone created under the same name after the first.
    if (nameRemoved_)
        return;
    // ENOENT: the other side removed it first.
    shm_unlink(systemName_.c_str());
    nameRemoved_ = true;
}

std::unique_ptr<SharedSection> SharedSection::Create(std::string_view mappingName, size_t size,
                                                     std::string &error, bool *nameTaken) {
    // Cleared first, so that only a failed shm_open with EEXIST leaves it true.
    if (nameTaken != nullptr)
        *nameTaken = false;
    const std::string name = UsableSectionName(mappingName, size, error);
    if (name.empty())
        return nullptr;
    // O_EXCL: never take over a section that someone else made under this name.
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (nameTaken != nullptr)
            *nameTaken = errno == EEXIST;
        error = SystemError("cannot create the shared memory section", name, errno);
        return nullptr;
    }
    // Owner-only whatever the umask left; then the size, which the system zero-fills.
    void *data = MAP_FAILED;
    // The && chain runs ftruncate only after fchmod succeeds, and mmap only after both; data stays
    // MAP_FAILED on any failure, so one check covers all three.
    if (fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        error = SystemError("cannot set up the shared memory section", name, errno);
        CloseKeepingErrno(fd);
        // This call made the name (O_EXCL), so it removes it rather than leave a half-set-up
        // section behind.
        shm_unlink(name.c_str());
        return nullptr;
    }
    // The mapping stays valid without the descriptor.
    close(fd);
    return std::unique_ptr<SharedSection>(
        new SharedSection(name, static_cast<char *>(data), size, true));
}

std::unique_ptr<SharedSection> SharedSection::Open(std::string_view mappingName, size_t size,
                                                   std::string &error) {
    const std::string name = UsableSectionName(mappingName, size, error);
    if (name.empty())
        return nullptr;
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        error = SystemError("cannot open the shared memory section", name, errno);
        return nullptr;
    }
    struct stat info {};
    // Touching a mapping past the object's end faults, so an object shorter than size is refused;
    // a longer one is mapped in its first size bytes only.
    if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<size_t>(info.st_size) < size) {
        error = "the shared memory section " + name + " is smaller than " +
                std::to_string(size) + " bytes";
        close(fd);
        return nullptr;
    }
    void *data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        error = SystemError("cannot map the shared memory section", name, errno);
        close(fd);
        return nullptr;
    }
    close(fd);
    // With owner false, destroying this side unmaps without wiping or removing the name.
    return std::unique_ptr<SharedSection>(
        new SharedSection(name, static_cast<char *>(data), size, false));
}

} // namespace platform
