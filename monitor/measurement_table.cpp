/*
 * Keeps the measurements in a vector for access by position and in a hash map from an identity key
 * to that position for lookup. Append writes both, and Clear empties both, so the two stay in
 * step.
 */
#include "monitor/measurement_table.h"

std::string MeasurementTable::Key(std::string_view valueString, std::string_view measurementName) {
    // The length prefix keeps pairs apart: ("ab","c") gives "2:abc" and ("a","bc") gives "1:abc".
    std::string key = std::to_string(valueString.size());
    key += ':';
    key += valueString;
    key += measurementName;
    return key;
}

std::optional<size_t> MeasurementTable::FindMeasurement(std::string_view valueString,
                                                        std::string_view measurementName) const {
    const auto found = index_.find(Key(valueString, measurementName));
    if (found == index_.end())
        return std::nullopt;
    return found->second;
}

size_t MeasurementTable::Append(Measurement measurement) {
    const size_t index = entries_.size();
    index_.emplace(Key(measurement.valueString, measurement.measurementName), index);
    entries_.push_back(std::move(measurement));
    return index;
}

void MeasurementTable::Clear() {
    entries_.clear();
    index_.clear();
}
