// A program of a scenario run on a pseudo-terminal, as on a person's terminal: standard
// input, output and error are the terminal (its controlling one), everything the program
// writes is captured as the terminal received it (TerminalScreen, in
// tests/e2e/terminal_screen.h, follows it), and a prompt can be answered as a person types.
#pragma once

#include "tests/e2e/scenario.h"

#include <string>
#include <vector>

namespace e2e {

struct Terminal {
    unsigned short columns = 80, rows = 24;
    // When the output shown so far ends with prompt (when given), answer and a line feed
    // are typed once.
    std::string prompt, answer;
    // A program still running then is killed (RunResult::exitCode kTimedOut): a wait for
    // input that never comes fails its test instead of hanging it.
    int timeLimitSeconds = 120;
};

// Runs P/bin/<program> of the scenario with its environment (TERM=xterm unless the
// scenario sets TERM). RunResult::err stays empty: both streams go to out.
RunResult RunInTerminal(const Scenario &scenario, const std::string &program,
                        const std::vector<std::string> &args, const Terminal &terminal = {});

} // namespace e2e
