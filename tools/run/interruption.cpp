// The flag Ctrl-C and SIGTERM set during a watch run.
#include "tools/run/interruption.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted = true; }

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

bool Interrupted() { return interrupted.load(); }

} // namespace watch
