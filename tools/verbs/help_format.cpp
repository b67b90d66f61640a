/*
 * Adapts the command-line parser's help so that each option shows only its value word and its
 * description carries its environment variable and default. Descriptions, verb summaries and
 * over-long footer lines are wrapped by Wrapped. The HelpFormatter is shared by the application
 * and its verbs through UseHelpFormatter.
 */
#include "tools/verbs/help_format.h"

#include <memory>
#include <sstream>

namespace {

constexpr size_t kHelpWidth = 80;
constexpr size_t kOptionColumn = 30; // where the descriptions begin

} // namespace

// Descriptions start at column 30, which leaves 80 - 30 = 50 characters for each wrapped
// description.
HelpFormatter::HelpFormatter() { column_width(kOptionColumn); }

std::string HelpFormatter::make_option_opts(const CLI::Option *option) const {
    // A value's word is its option text; a flag has none.
    if (option->get_type_size() == 0 || option->get_option_text().empty())
        return "";
    std::string text = " " + option->get_option_text();
    // An option that takes any number of values gets " ..." after its word, so a repeatable FILE
    // reads " FILE ...".
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size)
        text += " ...";
    return text;
}

std::string HelpFormatter::make_option_desc(const CLI::Option *option) const {
    std::string text = option->get_description();
    if (!option->get_envname().empty())
        text += " (also " + option->get_envname() + ")";
    if (!option->get_default_str().empty())
        text += " (default: " + option->get_default_str() + ")";
    // Wrapped at 50 characters so that the description stays within 80 columns.
    return Wrapped(text, kHelpWidth - kOptionColumn);
}

std::string HelpFormatter::make_subcommand(const CLI::App *verb) const {
    std::stringstream out;
    CLI::detail::format_help(out, verb->get_display_name(true),
                             Wrapped(verb->get_description(), kHelpWidth - kOptionColumn),
                             kOptionColumn);
    return out.str();
}

std::string HelpFormatter::make_footer(const CLI::App *app) const {
    // Line by line, so that the examples keep their own layout.
    std::istringstream lines(app->get_footer());
    std::string footer, line;
    while (std::getline(lines, line))
        footer += (line.size() > kHelpWidth ? Wrapped(line, kHelpWidth) : line) + "\n";
    return footer;
}

void UseHelpFormatter(CLI::App &app) {
    const auto formatter = std::make_shared<HelpFormatter>();
    app.formatter(formatter);
    // Only verbs already added at this call get the formatter, so it must run after every
    // Add...Command.
    for (CLI::App *verb : app.get_subcommands({}))
        verb->formatter(formatter);
}

std::string ExamplesText(const std::vector<std::string> &examples) {
    std::string text = "Examples:\n";
    for (const std::string &example : examples)
        text += "  " + example + "\n";
    return text;
}

std::string Wrapped(const std::string &text, size_t width) {
    std::istringstream words(text);
    std::string wrapped, line, word;
    // For "aa bb cc" at width 5, "aa bb" fills the line and "cc" would make it 8, so the result is
    // "aa bb\ncc".
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            wrapped += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return wrapped + line;
}
