// Ctrl-C and SIGTERM during a watch run: caught from the start phase on, they end the
// loop as its duration would; once the run stops they end the process again at once.
#pragma once

namespace watch {

// From here on Ctrl-C and SIGTERM set the flag Interrupted reads.
void CatchInterruptions();
// Ctrl-C and SIGTERM end the process again.
void ReleaseInterruptions();
// Ctrl-C or SIGTERM came since CatchInterruptions.
bool Interrupted();

} // namespace watch
