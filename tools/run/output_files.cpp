#include "tools/run/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace watch {

bool CanWrite(const std::string &path, std::string &reason) {
    struct stat info {};
    const bool existed = stat(path.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode)) {
        reason = "it is a directory";
        return false;
    }
    const int fd = existed ? open(path.c_str(), O_WRONLY | O_CLOEXEC)
                           : open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    close(fd);
    if (!existed)
        unlink(path.c_str());
    return true;
}

} // namespace watch
