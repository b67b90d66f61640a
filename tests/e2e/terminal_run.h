// A program of a scenario run on a pseudo-terminal of a given size, as on a person's
// terminal: standard input, output and error are the terminal, and everything the program
// writes to it is captured as the terminal received it (TerminalScreen, in
// tests/e2e/terminal_screen.h, follows it).
#pragma once

#include "tests/e2e/scenario.h"

#include <string>
#include <vector>

namespace e2e {

// Runs P/bin/<program> of the scenario with its environment; killed after timeLimitSeconds
// (RunResult::exitCode kTimedOut). RunResult::err stays empty: both streams go to out.
RunResult RunInTerminal(const Scenario &scenario, const std::string &program,
                        const std::vector<std::string> &args, unsigned short columns,
                        unsigned short rows, int timeLimitSeconds = 120);

} // namespace e2e
