// The measurement table: one entry per (value string, measurement name) that the host has
// activated since InitMonitor, in the order of first activation. An entry's position pairs
// it with its sampling entry (monitor/sampling_table.h); entries are never removed or
// reordered while the monitor is initialised. Only the holder of the measurement lock
// reads or changes the table.
#pragma once

#include "include/dbgauge.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class OracleConnection;

struct Measurement {
    std::string valueString;     // mode character, then the statement
    std::string measurementName; // the host's second identifying text
    std::string logonString;     // as given at the first activation
    bool active = false;
    ValueCallback callback = nullptr;
    uintptr_t context = 0;
    OracleConnection *connection = nullptr; // owned by the ConnectionCache
};

class MeasurementTable {
public:
    // Index of the entry whose value string and name equal the arguments, byte for byte,
    // found in constant time.
    std::optional<size_t> FindMeasurement(std::string_view valueString,
                                          std::string_view measurementName) const;
    // Appends an entry that FindMeasurement does not know yet; returns its index.
    size_t Append(Measurement measurement);

    size_t size() const { return entries_.size(); }
    Measurement &operator[](size_t index) { return entries_[index]; }
    const Measurement &operator[](size_t index) const { return entries_[index]; }
    void Clear();

private:
    // The identity of an entry: the two texts with their lengths, so that no pair of
    // texts can be mistaken for another.
    static std::string Key(std::string_view valueString, std::string_view measurementName);

    std::vector<Measurement> entries_;
    std::unordered_map<std::string, size_t> index_;
};
