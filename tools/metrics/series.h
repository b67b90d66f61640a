// What each watched measurement is exported as in the OpenMetrics text format: a metric
// family named after its counter ("user commits" -> dbgauge_user_commits), a counter for a
// statistic that counts up (a rate in the monitor's catalogue, exported as its running
// total) and a gauge for any other value, its unit in the family's name where the
// measurement's name tells it (bytes; milliseconds exported as seconds), and the labels
// server, database, object, counter and instance. Rates are left to the query language.
#pragma once

#include "tools/run/activation.h"

#include <string>
#include <string_view>
#include <vector>

namespace metrics {

struct SeriesLabels {
    std::string server, database, object, counter, instance;
};

struct Series {
    std::string family; // the family's name; a counter's sample adds "_total"
    bool counter = false;
    std::string unit;   // "bytes", "seconds" or "" (a count)
    double scale = 1;   // turns the monitor's value into the unit (milliseconds: 0.001)
    std::string help;
    SeriesLabels labels;
};

// The object, counter and instance of a measurement's name: a presentation name
// "COUNTER (OBJECT INSTANCE)", with " per second" after it for a rate, as picks and
// counters documents name their measurements; any other name (a --measure NAME) is the
// counter alone.
void SplitMeasurementName(const std::string &name, SeriesLabels &labels);

// "dbgauge_" and the text in lower case with every run of other characters than letters
// and digits made one "_" ("redo write time" -> "dbgauge_redo_write_time").
std::string FamilyName(std::string_view text);

// The series of every item, in the order of items, for a server and database (as they may
// be shown: no password). An item whose value string is a rate's is a counter. Two items
// whose families would share a name but differ in type or unit get a number after it, so
// that a family never mixes them.
std::vector<Series> SeriesOfItems(const std::vector<watch::WatchItem> &items,
                                  const std::string &server, const std::string &database);

// The items as they are activated for export: each rate's value string turned into its
// running total's (and " per second" taken off its name), so that a counter's sample is the
// statistic's own cumulative value. Call after SeriesOfItems, which reads the rates.
void UseRunningTotals(std::vector<watch::WatchItem> &items);

} // namespace metrics
