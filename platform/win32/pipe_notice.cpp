// The load notice on Windows: the named pipe is opened by its name and, when a listener
// holds it, sent the handle's value.
#include "platform/pipe_notice.h"

#include <windows.h>

#include <cstdint>

namespace platform {

std::string PipePath(const char *pipeName) { return pipeName ? pipeName : ""; }

bool SendPipeNotice(const char *pipeName) {
    const std::string path = PipePath(pipeName);
    if (path.empty())
        return false;
    // Opening fails at once when no listener has created the pipe or none is waiting.
    HANDLE pipe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    if (GetFileType(pipe) != FILE_TYPE_PIPE) {
        CloseHandle(pipe); // not a pipe: never write into an ordinary file
        return false;
    }
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pipe));
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    DWORD written = 0;
    const BOOL sent = WriteFile(pipe, bytes, sizeof bytes, &written, nullptr);
    // The handle is deliberately left open until the process ends.
    return sent && written == sizeof bytes;
}

} // namespace platform
