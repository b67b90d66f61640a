// ActivateMeasurement and DeActivateMeasurement: the host registers the measurements it
// wants sampled, and stops them again.
#include "monitor/entry_gate.h"
#include "monitor/lifecycle.h"
#include "monitor/module.h"
#include "oracle/client_binding.h"
#include "oracle/logon_string.h"
#include "support/host_boundary.h"
#include "support/message_ids.h"
#include "support/message_text.h"

#include <cstring>
#include <string>

namespace {

// Writes the catalogue message into the caller's buffer and always returns -1, so that callers can
// return its result directly.
int FailWith(char *errorText, int errorTextSize, int id, const char *argument = nullptr) {
    FormatCatalogueMessage(errorText, errorTextSize, id, argument);
    return -1;
}

// A null from the host counts as an empty text, so a null value string and "" name the same
// measurement.
const char *OrEmpty(const char *text) { return text != nullptr ? text : ""; }

int Activate(const char *valueString, const char *measurementName, const char *logonString,
             char *errorText, int errorTextSize, ValueCallback callback, uintptr_t context) {
    Module &module = TheModule();
    // There is no session before a successful InitMonitor or after TerminateMonitor. The
    // SharedEntry held by the caller keeps a present session from being released during this call.
    if (!module.session)
        return FailWith(errorText, errorTextSize, msg::kActivationLogonFailed,
                        "the monitor is not initialised (InitMonitor has not succeeded)");
    MonitorSession &session = *module.session;
    {
        // The first activation starts the thread; the lock makes two host threads that
        // activate at once start one thread between them.
        platform::LockGuard guard(session.measurementLock());
        if (!session.StartSampling(module))
            return FailWith(errorText, errorTextSize, msg::kThreadNotStarted);
    }

    // Longer than any logon string the library writes: refused rather than kept in a
    // measurement whose logon string no browse record could hold.
    if (const size_t length = std::strlen(OrEmpty(logonString)); length > kLogonStringMax)
        return FailWith(errorText, errorTextSize, msg::kActivationLogonFailed,
                        LogonStringTooLongText(length).c_str());
    LogonFields logon;
    if (!ReadLogonFields(OrEmpty(logonString), logon))
        return FailWith(errorText, errorTextSize, msg::kActivationLogonFailed,
                        "the logon string is not well formed (each of server, user and "
                        "password must be written as KEY=LENGTH VALUE)");
    InitOciOnce();
    std::string error;
    // The measurement lock is not held while the connection is looked up or logged on.
    OracleConnection *connection = session.connections().GetOracleConnection(
        logon.user.c_str(), logon.password.c_str(), logon.server.c_str(), error);
    if (connection == nullptr)
        return FailWith(errorText, errorTextSize, msg::kActivationLogonFailed, error.c_str());
    // The shutdown is registered only after a logon has succeeded. Later activations in the same
    // InitMonitor do not register it again.
    ArmShutDownAtExit();

    platform::LockGuard guard(session.measurementLock());
    MeasurementTable &table = session.measurements();
    // The lookup is byte for byte on the pair. When the pair is already known, its entry keeps the
    // logon string and connection of its first activation, even if a different logon string was
    // just used. Only active, callback and context are replaced.
    auto index = table.FindMeasurement(OrEmpty(valueString), OrEmpty(measurementName));
    if (!index) {
        Measurement added;
        added.valueString = OrEmpty(valueString);
        added.measurementName = OrEmpty(measurementName);
        added.logonString = OrEmpty(logonString);
        added.connection = connection;
        // The returned position is permanent and pairs the entry with its sampling entry.
        index = table.Append(std::move(added));
    }
    Measurement &entry = table[*index];
    entry.active = true;
    entry.callback = callback;
    entry.context = context;
    return 0;
}

} // namespace

DBG_EXPORT int ActivateMeasurement(const char *valueString, const char *measurementName,
                                   const char *logonString, char *errorText, int errorTextSize,
                                   ValueCallback callback, uintptr_t context) {
    return boundary::CatchAtBoundary(
        -1,
        [&] {
            // Held for the whole activation, so InitMonitor and TerminateMonitor wait for it
            // instead of releasing the session under it. A nested call from a callback passes
            // without waiting.
            SharedEntry entry(TheModule().entryGate);
            return Activate(valueString, measurementName, logonString, errorText,
                            errorTextSize, callback, context);
        },
        [&](boundary::Caught caught) {
            // When the caught object carries no message, the text falls back to "unexpected
            // failure"; the result is -1 either way.
            return FailWith(errorText, errorTextSize, msg::kActivationLogonFailed,
                            caught.what != nullptr ? caught.what : "unexpected failure");
        });
}

DBG_EXPORT int DeActivateMeasurement(const char *valueString, const char *measurementName,
                                     char *errorText, int errorTextSize) {
    return boundary::CatchAtBoundary(-1, [&] {
        Module &module = TheModule();
        // The gate is taken before the session is checked, so the check and the use fall under the
        // same hold.
        SharedEntry entry(module.entryGate);
        if (!module.session)
            return FailWith(errorText, errorTextSize, msg::kNotActivated);
        MonitorSession &session = *module.session;
        platform::LockGuard guard(session.measurementLock());
        MeasurementTable &table = session.measurements();
        const auto index = table.FindMeasurement(OrEmpty(valueString), OrEmpty(measurementName));
        if (!index)
            return FailWith(errorText, errorTextSize, msg::kNotActivated);
        // The entry stays where it is and is only marked inactive, so a later activation of the
        // same pair reuses it. Deactivating twice returns 0 both times, while a pair that was
        // never activated gives kNotActivated.
        table[*index].active = false;
        return 0;
    });
}
