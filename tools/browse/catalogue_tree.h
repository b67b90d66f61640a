// What a database offers to measure, read through the browse exports the way a
// controller's browse dialog reads it: objects, their instances, their counters with
// descriptions and rate flags.
#pragma once

#include "tools/host/browse_exports.h"

#include <cstdio>
#include <string>
#include <vector>

namespace browse {

// What a counter reads per session (see session_statistics.h).
enum class SessionValues {
    NotPerSession, // a counter of an object whose instances are not sessions
    Kept,          // some session reads it other than 0
    AlwaysZero,    // the server counts it, no session does: 0 in every session, always
    Unknown,       // 0 in every session and on the server: not known yet
    NotTold,       // its check failed, or could not run: the server's figure cannot be read
};

// Whether the server gives a counter's value, learnt by reading it once (the statistics of
// V$SYSSTAT, tools/run/statistics_read.h).
enum class Readability {
    NotChecked,
    Read,
    Unreadable, // CounterEntry::unreadable says why
};

struct CounterEntry {
    std::string name;
    std::string description;
    bool rate = false;
    SessionValues sessionValues = SessionValues::NotPerSession;
    Readability readability = Readability::NotChecked;
    std::string unreadable{}; // the failure's text, when Unreadable
};

struct ObjectEntry {
    std::string name;
    std::vector<std::string> instances;
    std::vector<CounterEntry> counters;
};

// Reads every object; rate flags come from rateCounters (the configuration's rate set,
// which the browse exports do not list).
std::vector<ObjectEntry> ReadTree(const host::BrowseExports &exports,
                                  const std::vector<std::string> &rateCounters);

// The rate counters of a configuration file: names of sections whose IsRate is non-zero.
std::vector<std::string> RateCountersOf(const std::string &configuration);

// The pick that names a counter's instance ("OBJECT/COUNTER/INSTANCE", as watch --pick
// takes it); "" when it cannot be written so (a "/" in the object or counter name).
std::string PickOf(const std::string &object, const std::string &counter,
                   const std::string &instance);

// For a person: an indented tree, rate counters marked "[rate]", per-session counters that
// always read 0 marked "[always 0 per session]", those that read 0 everywhere so far
// "[0 in every session so far]" and those whose check failed "[per session: not known]";
// a counter the server cannot give "[cannot be read: TEXT]".
void PrintTree(FILE *out, const std::vector<ObjectEntry> &tree);
// For scripts: one JSON document: where the statistics views come from ("installed",
// "client", ...), the objects with their instances and counters (a per-session counter
// with "always_zero": true, false or null for not known; a counter that was read once with
// "unreadable": null, or the text of why the server cannot give it), and every record,
// one per object, counter and instance, with its ready pick and the same fields.
void PrintJson(FILE *out, const std::vector<ObjectEntry> &tree, const std::string &views);

} // namespace browse
