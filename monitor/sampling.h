// One sample of one measurement, reported to the host: ComputeAndReportMeasurement, used
// by the sampling thread for every active measurement and by GetNewData for one.
#pragma once

#include "include/dbgauge.h"
#include "monitor/monitor_session.h"
#include "oracle/queries.h"

#include <cstddef>
#include <cstdint>

// The time of a sample, read just before its statement runs.
struct SampleTime {
    int32_t seconds = 0;
    int32_t microseconds = 0;
};
SampleTime SampleNow();

// A value fetched ahead of its report, in a round of work for many measurements: the
// time read just before its statement (or the shared query answering it) ran, what the
// statement delivered, and which sample of its
// entry it is (SamplingEntry::samplesTaken when it was fetched).
struct PrefetchedSample {
    SampleTime time;
    uint64_t sampleNumber = 0;
    FetchedValue fetched;
};

// Takes one sample of measurement index of session, fills record and calls the entry's
// callback. Returns 1 when the entry is inactive, -1 when the sample failed (the query
// failed, the value is not a finite number, or it is below zero), else 0. The caller holds
// the measurement lock, and has brought the sampling table up to date. No reference into
// the tables is held while the callback runs, so the callback may activate, deactivate and
// pull measurements. When the sample fails, its text (the one the callback receives, also
// when no callback is called) is copied into errorText, at most errorTextSize - 1
// characters; otherwise errorText is untouched.
//
// With prefetched, the sample is the value fetched ahead, at the time read just before it
// was produced, unless the entry has been sampled since (a pull from a callback): then the
// statement runs now, as without it.
int ComputeAndReportMeasurement(MonitorSession &session, size_t index, ValueRecord &record,
                                const PrefetchedSample *prefetched = nullptr,
                                char *errorText = nullptr, int errorTextSize = 0)
    REQUIRES(session.measurementLock());
