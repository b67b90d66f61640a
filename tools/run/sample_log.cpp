/*
 * Carries samples from the monitor's callback thread to the main loop. Each channel pairs the log
 * with a measurement index, and its address is the callback's context, so OnValue recovers both
 * from one integer; Add and Take share arrived_ under the mutex.
 */
#include "tools/run/sample_log.h"

#include <chrono>

namespace watch {

SampleLog::SampleLog(std::vector<std::string> names) : names_(std::move(names)) {
    // Reserved up front so push_back never reallocates and the addresses ContextOf hands out stay
    // valid.
    channels_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i)
        channels_.push_back({this, i});
}

uintptr_t SampleLog::ContextOf(size_t index) {
    return reinterpret_cast<uintptr_t>(&channels_.at(index));
}

void SampleLog::OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    const auto *channel = reinterpret_cast<const Channel *>(context);
    if (channel == nullptr)
        return;
    Sample sample = SampleFromRecord(record, errorText, channel->index);
    sample.arrived =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    channel->log->Add(std::move(sample));
}

void SampleLog::Add(Sample sample) {
    std::lock_guard guard(mutex_);
    arrived_.push_back(std::move(sample));
}

void SampleLog::Take(std::vector<Sample> &into) {
    into.clear();
    std::lock_guard guard(mutex_);
    // The swap hands over the batch and gives into's cleared storage to the log, all within one
    // lock.
    arrived_.swap(into);
}

Sample SampleFromRecord(const ValueRecord &record, const char *errorText, size_t index) {
    Sample sample;
    sample.measurement = index;
    sample.isRate = record.kind == 1;
    if (sample.isRate) {
        // A rate record takes its time from u.current, a plain value from the record's own fields;
        // 500000 microseconds add 0.5 s.
        sample.time = record.u.current.seconds + record.u.current.microseconds / 1e6;
        sample.value = record.rate;
    } else {
        sample.time = record.seconds + record.microseconds / 1e6;
        sample.value = record.u.value;
    }
    sample.failed = errorText != nullptr;
    if (errorText != nullptr)
        sample.error = errorText;
    return sample;
}

} // namespace watch
