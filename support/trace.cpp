/*
 * Holds the trace switch in an atomic that is set at load and read by every trace call. Each call
 * formats into a 1024-byte stack buffer and writes it as one debug output piece, so the enter and
 * leave markers and the caller's text are separate writes.
 */
#include "support/trace.h"

#include "platform/debug_output.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr size_t kTraceBufferSize = 1024;

// -1 until the variable was read, then 0 (off) or 1 (on).
std::atomic<int> traceSwitch{-1};

bool ReadSwitch() {
    const bool on = std::getenv("TAV_PT_TRACE") != nullptr;
    // Relaxed order is enough because the switch guards no other data, and threads that read the
    // variable at the same moment store the same value.
    traceSwitch.store(on ? 1 : 0, std::memory_order_relaxed);
    return on;
}

__attribute__((constructor)) void ReadTraceSwitchAtLoad() { ReadSwitch(); }

void OutputFormatted(const char *format, va_list args) {
    char buffer[kTraceBufferSize];
    // vsnprintf cuts to kTraceBufferSize - 1 characters and terminates.
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        return;
    platform::OutputDebugText(buffer);
}

void OutputNamed(const char *pattern, const char *name) {
    char buffer[kTraceBufferSize];
    // The name goes in as an argument, never as the format, so a name that holds % is printed as
    // it stands.
    std::snprintf(buffer, sizeof buffer, pattern, name ? name : "");
    platform::OutputDebugText(buffer);
}
} // namespace

bool TraceIsOn() {
    const int on = traceSwitch.load(std::memory_order_relaxed);
    // A call that comes before the load-time read has stored the switch reads the variable itself.
    return on < 0 ? ReadSwitch() : on != 0;
}

void ReadTraceSwitch() { ReadSwitch(); }

void TracePrint(const char *format, ...) {
    if (!TraceIsOn() || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    OutputFormatted(format, args);
    va_end(args);
}

void TraceEnter(const char *name, const char *format, ...) {
    if (!TraceIsOn())
        return;
    OutputNamed("\n->Enter(%s)\n", name);
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        OutputFormatted(format, args);
        va_end(args);
    }
}

void TraceLeave(const char *name, const char *format, ...) {
    if (!TraceIsOn())
        return;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        OutputFormatted(format, args);
        va_end(args);
    }
    OutputNamed("\n<-Leaving(%s)\n", name);
}

void TraceText(const char *text) { TracePrint("%s", text ? text : ""); }
