#include "monitor/sampling_table.h"

int32_t DecodeMode(const std::string &valueString) {
    const int32_t c = valueString.empty() ? 0 : static_cast<signed char>(valueString[0]);
    return c <= '0' ? c - 1 : c - 49;
}

void SamplingTable::SyncSamplingTable(const MeasurementTable &measurements) {
    const size_t previouslySynchronised = synchronisedCount_;
    for (size_t k = previouslySynchronised; k < measurements.size(); ++k) {
        const Measurement &m = measurements[k];
        SamplingEntry entry;
        entry.valueString = m.valueString;
        entry.measurementName = m.measurementName;
        entry.logonString = m.logonString;
        entry.state = m.active ? 1 : 0;
        entry.mode = DecodeMode(m.valueString);
        entry.callback = m.callback;
        entry.context = m.context;
        entry.connection = m.connection;
        entries_.push_back(std::move(entry));
    }
    for (size_t i = 0; i < previouslySynchronised; ++i) {
        const Measurement &m = measurements[i];
        SamplingEntry &entry = entries_[i];
        if (!m.active) {
            entry.state = 0;
        } else if (entry.state == 0) {
            entry.state = 1;
            entry.callback = m.callback;
            entry.context = m.context;
        } else {
            entry.state = 2;
        }
    }
    synchronisedCount_ = measurements.size();
}

void SamplingTable::Clear() {
    entries_.clear();
    synchronisedCount_ = 0;
}
