// --fail-if 'NAME>VALUE': thresholds that a load test must not cross. A good sample of
// the measurement NAME that crosses one makes the run fail (exit status 1).
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/sample_log.h"

#include <optional>
#include <string>
#include <vector>

namespace watch {

enum class Comparison { Above, Below, AtLeast, AtMost }; // >, <, >=, <=

struct Threshold {
    std::string text; // as the user wrote it
    std::string name; // the measurement's name: in full as shown, or before its " ("
    Comparison comparison = Comparison::Above;
    double limit = 0;
};

// Parses "NAME>VALUE" (also <, >=, <=; spaces around the parts are ignored). The operator
// is the last "<" or ">" of the text, so that a name may hold neither but anything else.
// Nothing, with error set, when the operator, the name or a finite number is missing.
std::optional<Threshold> ParseThreshold(const std::string &text, std::string &error);

// The watched measurements that a threshold's name names: the one of that full name,
// else each one whose name before its " (" part is that name ("user commits" names "user
// commits (V$SYSSTAT 1/db) per second"). One index when the name is good.
std::vector<size_t> MatchThreshold(const std::string &name, const std::vector<std::string> &names);

// The operator as written: ">", "<", ">=" or "<=".
const char *ComparisonText(Comparison comparison);

// True when value crosses the threshold.
bool Crosses(const Threshold &threshold, double value);

// The first crossing of each threshold over a run, fed with the samples as they come.
class ThresholdWatch {
public:
    // measurement[i] is the index of thresholds[i]'s measurement among the watched ones.
    ThresholdWatch(std::vector<Threshold> thresholds, std::vector<size_t> measurement);

    void Check(const std::vector<Sample> &samples);

    struct Crossing {
        const Threshold *threshold;
        double time;
        double value;
    };
    // One per crossed threshold, in the order the thresholds were given.
    std::vector<Crossing> Crossings() const;
    // Every threshold in the order given, crossed or not; names: the watched measurements.
    std::vector<ThresholdOutcome> Outcomes(const std::vector<std::string> &names) const;

private:
    std::vector<Threshold> thresholds_;
    std::vector<size_t> measurement_;
    std::vector<std::optional<Sample>> first_;
};

} // namespace watch
