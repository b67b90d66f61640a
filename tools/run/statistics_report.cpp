/*
 * Builds the text report of a one-time statistics read. GroupByText gathers the unread statistics
 * by failure text, keeping the order in which each text first appears. StatisticsReport prints the
 * read count, then one entry per group, and lays out the names of groups with more than one member
 * through WrappedNames.
 */
#include "tools/run/statistics_report.h"

#include <algorithm>

namespace watch {

namespace {

// The names joined by ", ", in lines led by four blanks and no longer than width where a
// name allows it.
std::string WrappedNames(const std::vector<std::string> &names, size_t width) {
    const std::string indent = "    ";
    std::string text, line = indent;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string piece = names[i] + (i + 1 < names.size() ? "," : "");
        // A break happens only when the line already holds a name, so a name longer than width
        // sits alone on its line instead of leaving an empty one. Example: width 20, line "
        // alpha," (10) and piece "beta," (5): 10 + 1 + 5 = 16 fits, so it joins.
        if (line.size() > indent.size() && line.size() + 1 + piece.size() > width) {
            text += line + "\n";
            line = indent;
        }
        // The first name on a line follows the indent directly; later ones get one blank before
        // them.
        line += (line.size() > indent.size() ? " " : "") + piece;
    }
    return text + line + "\n";
}

} // namespace

std::vector<UnreadGroup> GroupByText(const std::vector<UnreadStatistic> &unread) {
    std::vector<UnreadGroup> groups;
    for (const UnreadStatistic &statistic : unread) {
        // Each statistic scans the groups found so far, so the cost grows with the number of
        // distinct texts.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const UnreadGroup &g) {
            return g.text == statistic.text;
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), UnreadGroup{statistic.text, {}});
        group->names.push_back(statistic.name);
    }
    return groups;
}

std::string StatisticsReport(size_t listed, const std::vector<UnreadStatistic> &unread,
                             size_t width) {
    // std::min keeps the unsigned subtraction from wrapping when unread holds more entries than
    // listed: listed 5 and 7 unread give 0 read.
    const size_t read = listed - std::min(listed, unread.size());
    std::string text = "Statistics:        " + std::to_string(read) + " of " +
                       std::to_string(listed) + " read\n";
    for (const UnreadGroup &group : GroupByText(unread)) {
        // A text that only one statistic fails with names it on the same line instead of giving a
        // count.
        if (group.names.size() == 1) {
            text += "  " + group.names[0] + " cannot be read: " + group.text + "\n";
            continue;
        }
        text += "  " + std::to_string(group.names.size()) + " cannot be read: " + group.text +
                "\n" + WrappedNames(group.names, width);
    }
    return text;
}

} // namespace watch
