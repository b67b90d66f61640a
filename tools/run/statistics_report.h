// What dbgauge check says of the statistics it read once: how many of those listed were
// read, and why the others cannot be, one text for the statistics that fail alike.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace watch {

// A statistic that gave no value, with the text shown for it (the server's, or the
// monitor's).
struct UnreadStatistic {
    std::string name;
    std::string text;
};

// The statistics that fail with one text, in the order of their first failure.
struct UnreadGroup {
    std::string text;
    std::vector<std::string> names;
};

// unread grouped by text: groups in the order their texts first appear, names in order.
std::vector<UnreadGroup> GroupByText(const std::vector<UnreadStatistic> &unread);

// The report's lines, each ending with a line feed: "Statistics:        N of M read", then
// per text that one statistic fails with "  NAME cannot be read: TEXT", and per text that
// several fail with "  K cannot be read: TEXT" followed by their names, indented by four
// and wrapped before width columns.
std::string StatisticsReport(size_t listed, const std::vector<UnreadStatistic> &unread,
                             size_t width = 88);

} // namespace watch
