/*
 * Parses --fail-if thresholds, ties each to a watched measurement and records its first crossing.
 * ParseThreshold splits the text at its last '<' or '>' into a name, a comparison and a finite
 * limit. MatchThreshold resolves that name to measurement indexes. ThresholdWatch takes thresholds
 * with those indexes, receives sample batches through Check and keeps, per threshold, the first
 * good sample that crosses it; Crossings and Outcomes report from that stored state in the order
 * the thresholds were given.
 */
#include "tools/run/thresholds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace watch {

namespace {

std::string Trimmed(const std::string &text) {
    // Only spaces and tabs are trimmed; other whitespace stays part of the name or number.
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

} // namespace

std::optional<Threshold> ParseThreshold(const std::string &text, std::string &error) {
    // Searching from the end finds the operator's first character: in "a<=5" the last of "<>" is
    // '<' at index 1, the '=' after it makes AtMost, and the number is read from index 3, giving
    // "5".
    const size_t at = text.find_last_of("<>");
    if (at == std::string::npos) {
        error = "--fail-if needs NAME>VALUE, NAME<VALUE, NAME>=VALUE or NAME<=VALUE, not \"" +
                text + "\"";
        return std::nullopt;
    }
    // The bounds test keeps a text ending in its operator, such as "a>", from reading past the
    // end.
    const bool orEqual = at + 1 < text.size() && text[at + 1] == '=';
    Threshold threshold;
    threshold.text = text;
    threshold.name = Trimmed(text.substr(0, at));
    threshold.comparison = text[at] == '>' ? (orEqual ? Comparison::AtLeast : Comparison::Above)
                                           : (orEqual ? Comparison::AtMost : Comparison::Below);
    const std::string number = Trimmed(text.substr(at + (orEqual ? 2 : 1)));
    // A name ending in '=' or '!' comes from a text like "x=>5" or "x!<5", whose last '<' or '>'
    // leaves the rest of an unsupported operator in the name.
    if (!threshold.name.empty() && (threshold.name.back() == '=' || threshold.name.back() == '!')) {
        error = "--fail-if \"" + text + "\": the operators are >, <, >= and <=";
        return std::nullopt;
    }
    if (threshold.name.empty()) {
        error = "--fail-if \"" + text + "\" names no measurement before its operator";
        return std::nullopt;
    }
    char *end = nullptr;
    // strtod runs only on a non-empty number; NAN makes the test below fail for an empty one as
    // well.
    threshold.limit = number.empty() ? NAN : std::strtod(number.c_str(), &end);
    // end must reach the text's end, so "5x" or "5 ms" is refused; isfinite refuses the "inf" and
    // "nan" that strtod accepts.
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(threshold.limit)) {
        error = "--fail-if \"" + text + "\" needs a finite number after its operator, not \"" +
                number + "\"";
        return std::nullopt;
    }
    return threshold;
}

std::vector<size_t> MatchThreshold(const std::string &name, const std::vector<std::string> &names) {
    // An exact match wins outright and gives one index, even when other names would also match by
    // their short form.
    const auto full = std::find(names.begin(), names.end(), name);
    if (full != names.end())
        return {static_cast<size_t>(full - names.begin())};
    std::vector<size_t> matches;
    for (size_t i = 0; i < names.size(); ++i) {
        // Only names holding " (" can match by short form, and compare requires name to equal the
        // whole part before it: "user commits" matches "user commits (V$SYSSTAT 1/db) per second"
        // because shortEnd is 12.
        const size_t shortEnd = names[i].find(" (");
        if (shortEnd != std::string::npos && names[i].compare(0, shortEnd, name) == 0)
            matches.push_back(i);
    }
    // Empty when nothing matches; several indexes when short forms repeat, which callers can treat
    // as ambiguous.
    return matches;
}

const char *ComparisonText(Comparison comparison) {
    switch (comparison) {
    case Comparison::Above: return ">";
    case Comparison::Below: return "<";
    case Comparison::AtLeast: return ">=";
    case Comparison::AtMost: return "<=";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

bool Crosses(const Threshold &threshold, double value) {
    switch (threshold.comparison) {
    case Comparison::Above: return value > threshold.limit;
    case Comparison::Below: return value < threshold.limit;
    case Comparison::AtLeast: return value >= threshold.limit;
    case Comparison::AtMost: return value <= threshold.limit;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

// first_ starts with one empty slot per threshold; measurement needs at least one entry per
// threshold, since Check and Outcomes index it by threshold position.
ThresholdWatch::ThresholdWatch(std::vector<Threshold> thresholds, std::vector<size_t> measurement)
    : thresholds_(std::move(thresholds)), measurement_(std::move(measurement)),
      first_(thresholds_.size()) {}

void ThresholdWatch::Check(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        // A failed sample never counts as a crossing, whatever its value holds.
        if (sample.failed)
            continue;
        for (size_t i = 0; i < thresholds_.size(); ++i) {
            // A filled slot is never replaced, so later or larger crossings leave the first one;
            // within a batch the earlier sample in the vector wins.
            if (!first_[i] && measurement_[i] == sample.measurement &&
                Crosses(thresholds_[i], sample.value))
                first_[i] = sample;
        }
    }
}

std::vector<ThresholdWatch::Crossing> ThresholdWatch::Crossings() const {
    std::vector<Crossing> crossings;
    for (size_t i = 0; i < thresholds_.size(); ++i) {
        if (first_[i])
            crossings.push_back({&thresholds_[i], first_[i]->time, first_[i]->value});
    }
    return crossings;
}

std::vector<ThresholdOutcome> ThresholdWatch::Outcomes(const std::vector<std::string> &names) const {
    std::vector<ThresholdOutcome> outcomes;
    for (size_t i = 0; i < thresholds_.size(); ++i) {
        ThresholdOutcome outcome;
        outcome.text = thresholds_[i].text;
        // An index outside names gives an empty measurement name instead of reading past the
        // vector.
        outcome.measurement = measurement_[i] < names.size() ? names[measurement_[i]] : "";
        outcome.comparison = ComparisonText(thresholds_[i].comparison);
        outcome.limit = thresholds_[i].limit;
        outcome.crossed = first_[i].has_value();
        // The first time and value are filled only for a crossed threshold.
        if (first_[i]) {
            outcome.firstTime = first_[i]->time;
            outcome.firstValue = first_[i]->value;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace watch
