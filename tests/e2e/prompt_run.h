// Running a program of a scenario on a pseudo-terminal and answering its prompt, as a
// person at a terminal would: its standard input, output and error are the terminal,
// which is its controlling one.
#pragma once

#include "tests/e2e/scenario.h"

#include <string>
#include <vector>

namespace e2e {

// Runs P/bin/<program> with args on a new pseudo-terminal. Whenever the output shown so
// far ends with prompt (when given), answer and a line feed are typed once. The output
// (everything the terminal showed) comes back in out. A program still running after the
// time limit is killed (exitCode kTimedOut): a wait for input that never comes fails its
// test instead of hanging it.
RunResult RunAnsweringPrompt(const Scenario &scenario, const std::string &program,
                        const std::vector<std::string> &args, const std::string &prompt = "",
                        const std::string &answer = "", int timeLimitSeconds = 60);

} // namespace e2e
