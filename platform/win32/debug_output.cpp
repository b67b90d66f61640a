// The debug output and message boxes of platform/debug_output.h on Windows: the debugger
// channel (OutputDebugStringA) and user32's message box.
#include "platform/debug_output.h"

#include <windows.h>

namespace platform {

void OutputDebugText(const char *text) {
    if (text != nullptr)
        OutputDebugStringA(text);
}

void ShowMessageBox(const char *text, const char *caption) {
    MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "",
                MB_TOPMOST | MB_ICONERROR);
}

void BeginWaitCursor() {}
void EndWaitCursor() {}

} // namespace platform
