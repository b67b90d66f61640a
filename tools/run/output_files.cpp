/*
 * Checks the paths a run will write before the run starts. CanWrite tests a path by actually
 * opening it, and a file it creates is removed again. IsSvgName checks for a ".svg" suffix in any
 * case.
 */
#include "tools/run/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace watch {

bool CanWrite(const std::string &path, std::string &reason) {
    struct stat info {};
    const bool existed = stat(path.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode)) {
        reason = "it is a directory";
        return false;
    }
    // An existing file is opened without O_TRUNC, so its content stays. A new one is created with
    // O_EXCL, so a file that appears between stat and open is refused rather than taken over.
    const int fd = existed ? open(path.c_str(), O_WRONLY | O_CLOEXEC)
                           : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    close(fd);
    // Only a file this call created is removed.
    if (!existed)
        unlink(path.c_str());
    return true;
}

bool IsSvgName(const std::string &path) {
    constexpr std::string_view kSuffix = ".svg";
    if (path.size() < kSuffix.size())
        return false;
    const std::string_view end = std::string_view(path).substr(path.size() - kSuffix.size());
    return std::equal(end.begin(), end.end(), kSuffix.begin(), [](char a, char b) {
        // Only the path's character is lowered, because kSuffix is already lowercase, so "RUN.SVG"
        // matches.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace watch
