#include "notices.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace pgoci {

void routeNotice(void *, const char *message) {
    static const bool traceOn = std::getenv("TAV_PT_TRACE") != nullptr;
    if (!traceOn || !message) return;
    std::string line = std::string("pgoci: ") + message;
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

} // namespace pgoci
