/*
 * Keeps one SeriesState per series, fed by the monitor's callback: each series has a Channel
 * holding this object and its index, whose address is the callback's context, so OnValue finds
 * owner and series and passes the converted sample to Add.
 */
#include "tools/metrics/latest_samples.h"

namespace metrics {

LatestSamples::LatestSamples(size_t seriesCount,
                             std::function<void(const watch::Sample &)> observer)
    : observer_(std::move(observer)), states_(seriesCount) {
    // channels_ is filled once and never grows, so the addresses ContextOf gives stay valid for
    // the object's life.
    channels_.reserve(seriesCount);
    for (size_t i = 0; i < seriesCount; ++i)
        channels_.push_back({this, i});
}

uintptr_t LatestSamples::ContextOf(size_t index) {
    return reinterpret_cast<uintptr_t>(&channels_.at(index));
}

void LatestSamples::OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    const auto *channel = reinterpret_cast<const Channel *>(context);
    if (channel == nullptr)
        return;
    channel->owner->Add(watch::SampleFromRecord(record, errorText, channel->index));
}

void LatestSamples::Add(const watch::Sample &sample) {
    {
        std::lock_guard guard(mutex_);
        if (sample.measurement < states_.size())
            Fold(states_[sample.measurement], sample);
    }
    if (observer_)
        observer_(sample);
}

std::vector<SeriesState> LatestSamples::States() const {
    std::lock_guard guard(mutex_);
    return states_;
}

} // namespace metrics
