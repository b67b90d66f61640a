// The sampling table: the per-measurement sampling state, entry i belonging to entry i of
// the measurement table, and how many measurements it mirrors so far. Only the holder of
// the measurement lock reads or changes it.
#pragma once

#include "include/dbgauge.h"
#include "monitor/measurement_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OracleConnection;

struct SamplingEntry {
    std::string valueString;
    std::string measurementName;
    std::string logonString;
    // 0: not sampled (inactive); 1: active, the next sample is the first; 2: active and a
    // previous sample exists.
    int32_t state = 0;
    // 0 reports the value, 1 the rate per second; any other number reports nothing.
    int32_t mode = 0;
    // The previous sample: its time, and its value when it succeeded. A rate is computed
    // only against a previous sample that succeeded (hasBase); a failed sample never
    // becomes the base of a rate.
    double previousValue = 0.0;
    int32_t previousSeconds = 0;
    int32_t previousMicroseconds = 0;
    bool hasBase = false;
    // How many samples were taken, so that a value fetched ahead is known to be the next.
    uint64_t samplesTaken = 0;
    ValueCallback callback = nullptr;
    uintptr_t context = 0;
    OracleConnection *connection = nullptr; // not owned
};

// The mode of a value string: its first byte c, as a signed number, gives c - 1 when it
// is at most '0' and c - 49 otherwise ("1" value, "2" rate).
int32_t DecodeMode(const std::string &valueString);

class SamplingTable {
public:
    // Brings the table up to date with the measurement table: appends an entry for each
    // new measurement, and moves the state of each existing entry (inactive -> 0; seen
    // active again after being inactive -> 1, with the measurement's callback and
    // context; still active -> 2).
    void SyncSamplingTable(const MeasurementTable &measurements);

    size_t synchronisedCount() const { return synchronisedCount_; }
    SamplingEntry &operator[](size_t index) { return entries_[index]; }
    void Clear();

private:
    std::vector<SamplingEntry> entries_;
    size_t synchronisedCount_ = 0;
};
