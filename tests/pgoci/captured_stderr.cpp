/*
 * Sends standard error to a new temporary file until restore() puts the saved descriptor back.
 * text() restores before reading the file, so later writes no longer land in it, and the
 * destructor restores and deletes it.
 */
#include "captured_stderr.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace pgoci_test {

CapturedStandardError::CapturedStandardError() {
    const char *tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pgoci_stderr_XXXXXX";
    int fd = mkstemp(path_.data());
    // When mkstemp fails, standard error stays where it was and saved_ stays -1, so restore() then
    // does nothing.
    if (fd < 0) return;
    saved_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

CapturedStandardError::~CapturedStandardError() {
    restore();
    unlink(path_.c_str());
}

std::string CapturedStandardError::text() {
    restore();
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void CapturedStandardError::restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
}

} // namespace pgoci_test
