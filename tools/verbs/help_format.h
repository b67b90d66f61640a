// How the reference host's --help reads: each option with a word for its value (SECONDS,
// FILE, ...) instead of the option parser's type names, validators and "Excludes:" lists;
// its default and its environment variable said in its description; descriptions and
// footers wrapped to 80 columns; and each verb's examples above the exit statuses.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option_opts(const CLI::Option *option) const override;
    std::string make_option_desc(const CLI::Option *option) const override;
    std::string make_subcommand(const CLI::App *verb) const override;
    std::string make_footer(const CLI::App *app) const override;
};

// Gives app and every verb added so far the formatter above.
void UseHelpFormatter(CLI::App &app);

// "Examples:" and one command per line, for a verb's footer.
std::string ExamplesText(const std::vector<std::string> &examples);

// Wraps text to lines of at most `width` characters at spaces; a word longer than the
// width stands on a line of its own.
std::string Wrapped(const std::string &text, size_t width);
