// Reading a password from the terminal without showing it.
#pragma once

#include <optional>
#include <string>

namespace watch {

// Prompts on the controlling terminal with echo off and reads one line. Without a
// terminal: one line of standard input when orFromInput is set (a person who asked for
// the prompt may pipe the password in), else nothing.
std::optional<std::string> PromptPassword(const std::string &prompt, bool orFromInput = false);

} // namespace watch
