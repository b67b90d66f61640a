// The flag Ctrl-C and SIGTERM set during a watch run.
#include "tools/run/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// The first signal that came; 0 while none did. Lock-free, so the handler may set it.
std::atomic<int> interrupting{0};
extern "C" void OnInterrupt(int signal) {
    int none = 0;
    interrupting.compare_exchange_strong(none, signal);
}

} // namespace

namespace watch {

void CatchInterruptions() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

void ReleaseInterruptions() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool Interrupted() { return interrupting.load() != 0; }

int InterruptingSignal() { return interrupting.load(); }

int InterruptedExitStatus(int signal) { return 128 + signal; }

std::string InterruptionName(int signal) {
    if (signal == SIGINT)
        return "Ctrl-C (SIGINT)";
    if (signal == SIGTERM)
        return "SIGTERM";
    return "signal " + std::to_string(signal);
}

} // namespace watch
