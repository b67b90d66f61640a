// One sample of one measurement, reported to the host: ComputeAndReportMeasurement, used
// by the sampling thread for every active measurement and by GetNewData for one.
#pragma once

#include "include/dbgauge.h"

#include <cstddef>

struct Module;

// Takes one sample of sampling entry index of module, fills record and calls the entry's
// callback. Returns 1 when the entry is inactive, -1 when the sample failed (the query
// failed, the value is not a finite number, or it is below zero), else 0. The caller holds
// the measurement lock. No reference into the tables is held while the callback runs, so
// the callback may activate, deactivate and pull measurements. When the sample fails,
// its text (the one the callback receives, also when no callback is called) is copied
// into errorText, at most errorTextSize - 1 characters; otherwise errorText is untouched.
int ComputeAndReportMeasurement(Module &module, size_t index, ValueRecord &record,
                                char *errorText = nullptr, int errorTextSize = 0);
