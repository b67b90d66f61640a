/*
 * Prints the end-of-run texts: a table with one row per watched name, a line with the run's
 * server, user, version and times, and a line with the cycle counts. Names and statistics are
 * matched by index, so statistics needs an entry for every name, or at() throws.
 */
#include "tools/watch/summary.h"

#include "tools/watch/units.h"
#include "tools/watch/value_format.h"

#include <algorithm>

namespace watch {

void PrintSummary(std::FILE *out, const std::vector<std::string> &names,
                  const std::vector<Statistics> &statistics) {
    // 11 is the length of "MEASUREMENT", so the column is never narrower than its heading; a
    // longer name widens it.
    size_t width = 11;
    for (const auto &name : names)
        width = std::max(width, name.size());
    std::fprintf(out, "\nSummary\n%-*s %8s %7s %14s %14s %14s %14s\n", static_cast<int>(width),
                 "MEASUREMENT", "SAMPLES", "ERRORS", "MIN", "MEAN", "MAX", "CHANGE");
    for (size_t i = 0; i < names.size(); ++i) {
        const Statistics &s = statistics.at(i);
        const Unit unit = UnitOfMeasurement(names[i]);
        auto shown = [&s, unit](double value) {
            // With no good sample the min, mean and max hold nothing to show, so a dash stands in
            // their place.
            return s.samples > 0 ? ValueText(value, s.isRate, unit) : "-";
        };
        // A rate gets no change over the run, only a dash.
        const std::string change = s.isRate ? "-" : shown(s.change());
        std::fprintf(out, "%-*s %8zu %7zu %14s %14s %14s %14s\n", static_cast<int>(width),
                     names[i].c_str(), s.samples, s.errors, shown(s.min).c_str(),
                     shown(s.mean).c_str(), shown(s.max).c_str(), change.c_str());
    }
}

void PrintRunDetails(std::FILE *out, const RunDetails &details) {
    // An empty version leaves the parenthesis out of the line.
    const std::string version =
        details.serverVersion.empty() ? "" : " (PostgreSQL " + details.serverVersion + ")";
    std::fprintf(out, "Run: %s as %s%s, %s to %s\n", details.server.c_str(),
                 details.user.c_str(), version.c_str(), ClockText(details.start).c_str(),
                 ClockText(details.end).c_str());
}

void PrintCycleFigures(std::FILE *out, const CycleFigures &figures, double interval) {
    // The samples of a cycle carry the times the monitor stamped on them, which say
    // nothing of what the cycle cost the server: no cycle time is shown.
    std::fprintf(out, "Cycles: %zu (every %s s), %zu late\n", figures.cycles,
                 ValueText(interval).c_str(), figures.late);
}

} // namespace watch
