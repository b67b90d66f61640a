// The hand-over of samples from the monitor's value callback (its sampling thread) to the
// host's main loop: the callback appends, the main loop takes what has arrived since it
// last took, in arrival order. Nothing is kept once taken, so a run of any length holds
// only what arrived between two takes. All members are thread safe.
#pragma once

#include "include/dbgauge.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace watch {

struct Sample {
    size_t measurement = 0; // index into the watched list
    bool isRate = false;    // the record was a rate per second
    double time = 0.0;      // time of the sample, seconds since the epoch
    // When the monitor handed the sample over (its callback ran), seconds since the epoch:
    // after the statement that produced it, where `time` is read before it. 0 when unknown.
    double arrived = 0.0;
    double value = 0.0;     // the value, or the rate per second
    bool failed = false;
    // Only in a chart's thinned series: sampling paused before this point, so the line
    // breaks here (a pause between two samples that the thinning merged away).
    bool pauseBefore = false;
    // The sampling cycle the sample belongs to (1 for the run's first), once CycleTracker
    // has numbered it; 0 before.
    size_t cycle = 0;
    std::string error;      // the monitor's text when the sample failed
};

class SampleLog {
public:
    explicit SampleLog(std::vector<std::string> names);

    const std::vector<std::string> &names() const { return names_; }

    // The ValueCallback handed to ActivateMeasurement; context is ContextOf(index).
    static void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t context);
    uintptr_t ContextOf(size_t index);

    void Add(Sample sample);
    // Replaces `into` with the samples that arrived since the last take, in arrival order,
    // and keeps none of them. `into`'s storage goes back to the log for the next arrivals,
    // so a loop that takes into the same vector allocates only while batches grow.
    void Take(std::vector<Sample> &into);

private:
    struct Channel {
        SampleLog *log;
        size_t index;
    };
    std::vector<std::string> names_;
    std::vector<Channel> channels_;
    std::mutex mutex_;
    std::vector<Sample> arrived_;
};

// The sample a ValueRecord carries, as the views show it.
Sample SampleFromRecord(const ValueRecord &record, const char *errorText, size_t index);

} // namespace watch
