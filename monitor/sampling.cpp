// Sampling one measurement, as a plain value or as a rate per second against its
// previous good sample, and GetNewData, the host's pull of one sample.
#include "monitor/sampling.h"

#include "monitor/entry_gate.h"
#include "monitor/host_calls.h"
#include "monitor/module.h"
#include "oracle/queries.h"
#include "platform/os_functions.h"
#include "support/host_boundary.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Microseconds from the previous sample of entry to now, counted in 64 bits so that
// intervals of any length fit.
int64_t ElapsedMicroseconds(const SamplingEntry &entry, SampleTime now) {
    return (static_cast<int64_t>(now.seconds) - entry.previousSeconds) * kMicrosecondsPerSecond +
           (static_cast<int64_t>(now.microseconds) - entry.previousMicroseconds);
}

// The outcome of one sample: its value and, when it failed, the text the host receives.
// The text lives here, not in a shared buffer, so that a callback that takes another
// sample cannot overwrite the text it was given.
struct Sample {
    double value = 0.0;
    char errorText[kQueryErrorSize] = "";

    bool failed() const { return errorText[0] != '\0'; }
    const char *error() const { return failed() ? errorText : nullptr; }
    void Fail(int id, const char *argument = nullptr) {
        FormatCatalogueMessage(errorText, static_cast<int>(sizeof errorText), id, argument);
    }
    // A reported number that is not finite fails the sample with message -95015 naming it;
    // one below zero fails it with message -95001. A sample that has already failed keeps
    // its own text.
    void Check(double reported) {
        if (failed())
            return;
        if (!std::isfinite(reported)) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", reported);
            Fail(msg::kNotFinite, text);
        } else if (reported < 0) {
            Fail(msg::kNegativeValue);
        }
    }
};

// Runs the entry's statement, or takes the value fetched ahead for it. A value string
// without a mode character names no statement, so every sample of it fails; so does a
// value that is not a finite number.
void Query(const Measurement &measurement, const PrefetchedSample *prefetched, Sample &sample) {
    if (measurement.valueString.empty()) {
        sample.Fail(msg::kEmptyValueString);
        return;
    }
    const char *statement = measurement.valueString.c_str() + 1;
    sample.value = prefetched != nullptr
                       ? ReportQueryValue(prefetched->fetched, sample.errorText, statement)
                       : GetQueryValue(*measurement.connection, sample.errorText, statement);
    if (sample.failed()) {
        TracePrint("ERROR: %s\n", sample.errorText);
        return;
    }
    if (!std::isfinite(sample.value))
        sample.Check(sample.value);
}

void TraceReported(double reported, const Sample &sample) {
    TracePrint("From ComputeAndReportMeasurement: val=%f error=%s\n", reported,
               sample.failed() ? sample.errorText : "(null)");
}

// Fills record for a plain value.
void ValueReport(ValueRecord &record, SampleTime now, Sample &sample) {
    record.kind = 0;
    record.seconds = now.seconds;
    record.microseconds = now.microseconds;
    record.u.value = sample.value;
    sample.Check(sample.value);
    TraceReported(sample.value, sample);
}

// Fills record for a rate from the previous sample's time to now.
void RateReport(ValueRecord &record, const SamplingEntry &entry, SampleTime now, double rate,
                Sample &sample) {
    record.kind = 1;
    record.seconds = entry.previousSeconds;
    record.microseconds = entry.previousMicroseconds;
    record.u.current.seconds = now.seconds;
    record.u.current.microseconds = now.microseconds;
    record.rate = rate;
    sample.Check(rate);
    TraceReported(rate, sample);
}

} // namespace

SampleTime SampleNow() {
    int32_t time[2] = {0, 0};
    os_gettimeofday(time, nullptr);
    return {time[0], time[1]};
}

int ComputeAndReportMeasurement(MonitorSession &session, size_t index, ValueRecord &record,
                                const PrefetchedSample *prefetched, char *errorText,
                                int errorTextSize) {
    SamplingEntry *entry = &session.sampling()[index];
    const Measurement *measurement = &session.measurements()[index];
    if (entry->state == SamplingState::Inactive)
        return 1;
    if (prefetched != nullptr && prefetched->sampleNumber != entry->samplesTaken)
        prefetched = nullptr;
    ++entry->samplesTaken;
    const SampleTime now = prefetched != nullptr ? prefetched->time : SampleNow();
    Sample sample;
    Query(*measurement, prefetched, sample);
    // A sample that a stop interrupted (its statement cancelled) is not reported.
    if (session.stopRequested())
        return -1;
    // Only a value that was read and is a number can be the base of a later rate; a rate
    // rejected as negative (a counter that was reset) still leaves its value as the base.
    const bool valueRead = !sample.failed();

    bool report = false;
    bool keepBase = false;
    const bool continuing = entry->state == SamplingState::Continuing;
    if (entry->mode == ReportMode::Value || measurement->valueString.empty()) {
        ValueReport(record, now, sample);
        report = true;
    } else if (entry->mode == ReportMode::Rate && continuing && sample.failed()) {
        // A failed sample has no rate; the host is told of the failure, and the next good
        // sample starts a new base.
        RateReport(record, *entry, now, 0.0, sample);
        report = true;
    } else if (entry->mode == ReportMode::Rate && continuing && entry->hasBase) {
        const int64_t elapsed = ElapsedMicroseconds(*entry, now);
        if (elapsed == 0) {
            // No measurable time since the previous sample: a rate would be a division by
            // zero. Nothing is reported and the previous sample stays the base, so the
            // next rate covers the whole interval.
            keepBase = true;
        } else if (elapsed > 0) {
            const double rate = (sample.value - entry->previousValue) /
                                static_cast<double>(elapsed) *
                                static_cast<double>(kMicrosecondsPerSecond);
            TracePrint("From ComputeAndReportMeasurement: new=%g, old=%g, rate=%g", sample.value,
                       entry->previousValue, rate);
            RateReport(record, *entry, now, rate, sample);
            report = true;
        }
        // A clock that went back gives no rate either; this sample becomes the new base.
    }

    if (!keepBase) {
        entry->previousSeconds = now.seconds;
        entry->previousMicroseconds = now.microseconds;
        entry->previousValue = valueRead ? sample.value : 0.0;
        entry->hasBase = valueRead;
    }
    if (sample.failed())
        CopyBounded(errorText, sample.errorText, errorTextSize);
    const ValueCallback callback = entry->callback;
    const uintptr_t context = entry->context;
    // From here on the entries may move: the callback may grow the tables.
    entry = nullptr;
    measurement = nullptr;
    if (report && callback != nullptr) {
        HostCall call;
        callback(record, sample.error(), context);
    }
    return sample.failed() ? -1 : 0;
}

// A failed pull leaves the sample's text in the caller's error buffer (errorBuffer of
// errorBufferSize bytes, cut and terminated); nothing else writes it.
DBG_EXPORT int GetNewData(const char *valueString, const char *measurementName,
                          ValueRecord *record, char *errorBuffer, int errorBufferSize) {
    return boundary::CatchAtBoundary(-1, [&] {
        Module &module = TheModule();
        SharedEntry entry(module.entryGate);
        if (!module.session)
            return -1;
        MonitorSession &session = *module.session;
        platform::LockGuard guard(session.measurementLock());
        session.sampling().SyncSamplingTable(session.measurements());
        const auto index = session.measurements().FindMeasurement(
            valueString != nullptr ? valueString : "",
            measurementName != nullptr ? measurementName : "");
        if (!index)
            return -1;
        ValueRecord scratch;
        std::memset(&scratch, 0, sizeof scratch);
        return ComputeAndReportMeasurement(session, *index, record != nullptr ? *record : scratch,
                                           nullptr, errorBuffer, errorBufferSize);
    });
}
