/*
 * Maps each measurement's value string to a report mode, and keeps the sampling entries in step
 * with the measurement table: it appends entries for measurements it has not seen and moves the
 * state of the ones it has.
 */
#include "monitor/sampling_table.h"

int32_t DecodeMode(const std::string &valueString) {
    const int32_t c = valueString.empty() ? 0 : static_cast<signed char>(valueString[0]);
    // '1' (49) gives 0 and '2' gives 1. An empty string gives -1 and '0' gives 47, so both report
    // nothing.
    return c <= '0' ? c - 1 : c - 49;
}

ReportMode ReportModeOf(const std::string &valueString) {
    switch (DecodeMode(valueString)) {
    case 0:
        return ReportMode::Value;
    case 1:
        return ReportMode::Rate;
    default:
        return ReportMode::Nothing;
    }
}

void SamplingTable::SyncSamplingTable(const MeasurementTable &measurements) {
    const size_t previouslySynchronised = synchronisedCount_;
    // Only measurements past the previous count are new. Each starts First when active, taking the
    // callback and context the measurement has now.
    for (size_t k = previouslySynchronised; k < measurements.size(); ++k) {
        const Measurement &m = measurements[k];
        SamplingEntry entry;
        entry.state = m.active ? SamplingState::First : SamplingState::Inactive;
        entry.mode = ReportModeOf(m.valueString);
        entry.callback = m.callback;
        entry.context = m.context;
        entries_.push_back(entry);
    }
    for (size_t i = 0; i < previouslySynchronised; ++i) {
        const Measurement &m = measurements[i];
        SamplingEntry &entry = entries_[i];
        if (!m.active) {
            entry.state = SamplingState::Inactive;
        } else if (entry.state == SamplingState::Inactive) {
            entry.state = SamplingState::First;
            entry.callback = m.callback;
            entry.context = m.context;
        } else {
            entry.state = SamplingState::Continuing;
        }
    }
    synchronisedCount_ = measurements.size();
}

void SamplingTable::Clear() {
    entries_.clear();
    synchronisedCount_ = 0;
}
