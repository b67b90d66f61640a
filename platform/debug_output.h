// Diagnostic output and user notices: the debugger channel and error message boxes on
// Windows (win32/debug_output.cpp); standard error on a system without either
// (posix/debug_output.cpp).
#pragma once

namespace platform {

// Writes text unchanged as one piece, so that pieces written from several threads never
// interleave inside one: OutputDebugStringA on Windows, one write to standard error
// elsewhere.
void OutputDebugText(const char *text);

// Shows an error to the user. Windows: a topmost error message box with no owner window
// (MB_TOPMOST | MB_ICONERROR), which waits until the user closes it. Elsewhere: one line
// "caption: text" on standard error, waiting for nobody.
void ShowMessageBox(const char *text, const char *caption);

// The wait cursor: nothing in the library shows one yet, on any system; the calls do
// nothing.
void BeginWaitCursor();
void EndWaitCursor();

} // namespace platform
