// Ctrl-C and SIGTERM during a watch run: caught from the start phase on, they end the
// loop as its duration would; once the run stops they end the process again at once. A
// run they ended was cut short: its summary says so and it exits as a shell expects of a
// program a signal ended, 128 plus the signal's number (130 for Ctrl-C).
#pragma once

#include <string>

namespace watch {

// From here on Ctrl-C and SIGTERM set the flag Interrupted reads.
void CatchInterruptions();
// Ctrl-C and SIGTERM end the process again.
void ReleaseInterruptions();
// Ctrl-C or SIGTERM came since CatchInterruptions.
bool Interrupted();
// The signal that came (SIGINT or SIGTERM, the first if both did); 0 when none came.
int InterruptingSignal();

// The exit status of a run the signal cut short: 128 plus its number.
int InterruptedExitStatus(int signal);
// What the signal is called for a person: "Ctrl-C (SIGINT)", "SIGTERM".
std::string InterruptionName(int signal);

} // namespace watch
