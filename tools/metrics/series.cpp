/*
 * Derives each exported series from a watch item: SplitMeasurementName cuts the name into counter,
 * object and instance, FamilyName makes a metric name of the counter, SeriesOf adds type, unit,
 * scale and help, and SeriesOfItems keeps family names of different kinds apart. UseRunningTotals
 * rewrites the items for activation and must run after SeriesOfItems, which reads their rate value
 * strings.
 */
#include "tools/metrics/series.h"

#include "tools/text/units.h"

#include <cctype>
#include <unordered_map>
#include <utility>

namespace metrics {

namespace {

constexpr std::string_view kPerSecond = " per second";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The name without a unit the family's name carries instead ("database size (bytes)").
std::string WithoutUnitMark(std::string text) {
    // Each mark is removed where it first occurs: "database size (bytes)" becomes "database size";
    // a known unit comes back as a suffix from series.unit.
    for (const std::string_view mark : {" (bytes)", " (ms)"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text.erase(at, mark.size());
    }
    return text;
}

// When the unit is Milliseconds the family gets _seconds and scale 0.001, so 250 ms is exported as
// 0.25, and counter "redo write time (ms)" gives dbgauge_redo_write_time, then
// dbgauge_redo_write_time_seconds.
Series SeriesOf(const watch::WatchItem &item, const std::string &server,
                const std::string &database) {
    Series series;
    series.labels.server = server;
    series.labels.database = database;
    SplitMeasurementName(item.name, series.labels);
    series.counter = watch::IsRateValueString(item.valueString);
    std::string family = FamilyName(WithoutUnitMark(series.labels.counter));
    switch (watch::UnitOfMeasurement(item.name)) {
    case watch::Unit::Bytes:
        series.unit = "bytes";
        break;
    case watch::Unit::Milliseconds:
        series.unit = "seconds";
        series.scale = 0.001;
        break;
    case watch::Unit::Count:
        break;
    }
    // A counter's samples end in "_total" themselves; the family name must not.
    if (series.counter && EndsWith(family, "_total"))
        family.erase(family.size() - 6);
    // A family already ending in its unit, as dbgauge_size_bytes, does not get it twice.
    if (!series.unit.empty() && !EndsWith(family, "_" + series.unit))
        family += "_" + series.unit;
    series.family = family;
    const std::string &object = series.labels.object;
    series.help = "\"" + series.labels.counter + "\"" + (object.empty() ? "" : " of " + object) +
                  (series.counter ? ", its running total" : "") + " as dbgauge samples it";
    // What it counts, in its unit: a counter's description is that of its rate.
    if (!item.description.empty())
        series.help += (series.counter ? "; as a rate: " : ": ") + item.description +
                       (series.scale != 1 ? " Exported in " + series.unit + "." : "");
    return series;
}

} // namespace

// Only a name ending in ')' is split, after " per second" is taken off: "disk reads (files data)
// per second" gives counter "disk reads", object "files", instance "data". The counter is all text
// before the chosen " (", so its own parentheses stay in it.
void SplitMeasurementName(const std::string &name, SeriesLabels &labels) {
    std::string_view text = name;
    if (EndsWith(text, kPerSecond))
        text.remove_suffix(kPerSecond.size());
    // The object follows the first " (" whose word holds no parenthesis: a counter's name
    // may hold one of its own ("redo write time (ms) (V$SYSSTAT 1/db)").
    if (!text.empty() && text.back() == ')') {
        for (size_t open = text.find(" ("); open != std::string_view::npos;
             open = text.find(" (", open + 1)) {
            const size_t space = text.find(' ', open + 2);
            // No space, or no instance before the closing parenthesis, leaves the name whole.
            if (space == std::string_view::npos || space + 1 >= text.size() - 1)
                break;
            const std::string_view object = text.substr(open + 2, space - open - 2);
            if (object.empty() || object.find_first_of("()") != std::string_view::npos)
                continue;
            labels.counter = std::string(text.substr(0, open));
            labels.object = std::string(object);
            labels.instance = std::string(text.substr(space + 1, text.size() - space - 2));
            return;
        }
    }
    // The counter is then the whole name, " per second" included.
    labels.counter = name;
    labels.object.clear();
    labels.instance.clear();
}

// Only ASCII letters and digits are kept; any other byte, each byte of a multi-byte UTF-8
// character included, starts at most one '_', none at the start. Trailing '_' are trimmed but
// never into the prefix: "(ms) reads" gives "dbgauge_ms_reads", "---" gives "dbgauge_".
std::string FamilyName(std::string_view text) {
    std::string name = "dbgauge_";
    bool separated = true; // after "dbgauge_"
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            name += static_cast<char>(std::tolower(byte));
            separated = false;
        } else if (!separated) {
            name += '_';
            separated = true;
        }
    }
    while (name.size() > 8 && name.back() == '_')
        name.pop_back();
    return name;
}

// kinds maps each family name taken to its counter flag and unit; the two own families are seeded
// with a unit no series has, so a series named like them is always renumbered. A clash tries
// base_2, base_3, ... until a name is free or holds the same kind, so two byte gauges share a
// family while a counter of that name moves to base_2.
std::vector<Series> SeriesOfItems(const std::vector<watch::WatchItem> &items,
                                  const std::string &server, const std::string &database) {
    // The type and unit of each family so far: a series joins a family of its own kind.
    std::unordered_map<std::string, std::pair<bool, std::string>> kinds = {
        {"dbgauge_up", {false, "dbgauge's own"}},
        {"dbgauge_sample_errors", {true, "dbgauge's own"}},
    };
    std::vector<Series> all;
    all.reserve(items.size());
    for (const watch::WatchItem &item : items) {
        Series series = SeriesOf(item, server, database);
        const std::pair<bool, std::string> kind{series.counter, series.unit};
        const std::string base = series.family;
        for (int n = 2;; ++n) {
            const auto [at, added] = kinds.emplace(series.family, kind);
            if (added || at->second == kind)
                break;
            series.family = base + "_" + std::to_string(n);
        }
        all.push_back(std::move(series));
    }
    return all;
}

void UseRunningTotals(std::vector<watch::WatchItem> &items) {
    for (watch::WatchItem &item : items) {
        if (!watch::IsRateValueString(item.valueString))
            continue;
        item.valueString = watch::RunningTotalValueString(item.valueString);
        if (EndsWith(item.name, kPerSecond))
            item.name.erase(item.name.size() - kPerSecond.size());
    }
}

} // namespace metrics
