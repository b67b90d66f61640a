// The sampling table: the per-measurement sampling state, entry i belonging to entry i of
// the measurement table, and how many measurements it has taken in so far. What a
// measurement is (its statement, its session) is read from the measurement table; this
// table keeps only what sampling adds. Only the holder of the measurement lock reads or
// changes it.
#pragma once

#include "include/dbgauge.h"
#include "monitor/measurement_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whether a measurement is sampled, and whether it has been sampled since it became so.
enum class SamplingState {
    Inactive,   // not sampled
    First,      // active, the next sample is the first
    Continuing, // active and a previous sample exists
};

// What a sample of a measurement reports, from the mode character of its value string.
enum class ReportMode {
    Value,   // the value
    Rate,    // the rate per second against the previous good sample
    Nothing, // any other mode character: no report
};

struct SamplingEntry {
    SamplingState state = SamplingState::Inactive;
    ReportMode mode = ReportMode::Value;
    // The previous sample: its time, and its value when it succeeded. A rate is computed
    // only against a previous sample that succeeded (hasBase); a failed sample never
    // becomes the base of a rate.
    double previousValue = 0.0;
    int32_t previousSeconds = 0;
    int32_t previousMicroseconds = 0;
    bool hasBase = false;
    // How many samples were taken, so that a value fetched ahead is known to be the next.
    uint64_t samplesTaken = 0;
    // The callback and context the measurement had when it became active. Kept here, not
    // read from the measurement: an activation of a measurement that is already active
    // changes the measurement's callback, but samples keep going to the callback of the
    // activation that started them until the measurement is deactivated and activated
    // again.
    ValueCallback callback = nullptr;
    uintptr_t context = 0;
};

// The mode number of a value string: its first byte c, as a signed number, gives c - 1
// when it is at most '0' and c - 49 otherwise ("1" value, "2" rate).
int32_t DecodeMode(const std::string &valueString);

// What a sample of a value string reports: mode number 0 the value, 1 the rate, any
// other nothing.
ReportMode ReportModeOf(const std::string &valueString);

class SamplingTable {
public:
    // Brings the table up to date with the measurement table: appends an entry for each
    // new measurement, and moves the state of each existing entry (inactive -> Inactive;
    // seen active again after being inactive -> First, with the measurement's callback
    // and context; still active -> Continuing).
    void SyncSamplingTable(const MeasurementTable &measurements);

    size_t synchronisedCount() const { return synchronisedCount_; }
    SamplingEntry &operator[](size_t index) { return entries_[index]; }
    void Clear();

private:
    std::vector<SamplingEntry> entries_;
    size_t synchronisedCount_ = 0;
};
