// The XML entry points: the measurement collection documents, the logon string of a
// document's monitor data, and counter preparation.
//
// Each runs on the host's thread and takes no lock, like browsing. Each first turns
// message boxes off for good (the host's dialogs show the texts these calls return) and
// stores the host's logon string as the browse's. Results are malloc blocks that the host
// releases with FreeMonitorStringAllocation; on failure the result is not written.
#include "include/dbgauge.h"

#include "monitor/module.h"
#include "oracle/logon_string.h"
#include "support/host_boundary.h"
#include "support/message_text.h"
#include "xml/collection_writer.h"
#include "xml/host_text.h"
#include "xml/measurement_describer.h"
#include "xml/user_data.h"
#include "xml/xml_document.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// Collection calls answer -1 on failure and 0 on success; preparation answers 1 on failure and 0
// on success.
constexpr int kCollectionFailed = -1;
constexpr int kPreparationFailed = 1;

const char *OrEmpty(const char *text) { return text != nullptr ? text : ""; }

void BeginXmlCall(const char *logonString) {
    Module &module = TheModule();
    // Set before anything else, so that even a call that fails at once returns its text instead of
    // showing a dialog.
    module.errors.noMessageBoxes = true;
    if (module.session)
        module.session->browse().logonString = OrEmpty(logonString);
}

// Copies text into the host's error buffer within errorTextSize and returns result, so each caller
// can fail in a single return statement.
int Fail(char *errorText, int errorTextSize, const std::string &text, int result) {
    CopyBounded(errorText, text.c_str(), errorTextSize);
    return result;
}

// The text of an exception that would otherwise leave an entry point.
std::string FailureText(const char *call, boundary::Caught caught) {
    // An out-of-memory exception gets the same text as an out-of-memory result code.
    if (caught.outOfMemory)
        return ErrorText(kXmlOutOfMemory);
    if (caught.what != nullptr)
        return std::string(call) + " failed: " + caught.what;
    return std::string(call) + " failed.";
}

std::string NoResultPlace(const char *call) {
    return std::string(call) + " needs a place for its result: the result pointer is null.";
}

// Connects as SetLoginInfo does: the connection becomes the browse's connection in use
// (none when the logon fails). The failure text, empty on success.
std::string Connect(const LogonProperties &logon) {
    // SetLoginInfo answers 0 on success; the three empty arguments are passed as they stand.
    if (SetLoginInfo(logon.user.c_str(), logon.password.c_str(), logon.server.c_str(), "", "",
                     "") == 0)
        return {};
    std::string error = TheModule().errors.LastErrorText();
    // The module's error list may be empty after a failed logon, so a fixed text stands in for it.
    return error.empty() ? "The logon to the database failed." : error;
}

int Collection(const char *call, CollectionForm form, const char *logonString,
               const char *propertiesXml, char **result, char *errorText, int errorTextSize) {
    BeginXmlCall(logonString);
    if (result == nullptr)
        return Fail(errorText, errorTextSize, NoResultPlace(call), kCollectionFailed);
    LogonProperties logon;
    {
        // The block ends the document's life before connecting, so the parsed tree is released
        // before the collection is written.
        XmlDocument document;
        if (!document.ReadLogonProperties(propertiesXml, PropertiesQueryBase(), logon))
            return Fail(errorText, errorTextSize, document.lastError(), kCollectionFailed);
    }
    if (const std::string error = Connect(logon); !error.empty())
        return Fail(errorText, errorTextSize, error, kCollectionFailed);
    Module &module = TheModule();
    TextBuffer document;
    WriteCollection(document, form, module.objects(), module.config, logon);
    char *text = document.Release();
    // A failed release becomes bad_alloc, which the boundary turns into the out-of-memory text and
    // -1; *result is written only on success.
    if (text == nullptr)
        throw std::bad_alloc();
    *result = text;
    return 0;
}

int CollectionExport(const char *call, CollectionForm form, const char *logonString,
                     const char *propertiesXml, char **result, char *errorText,
                     int errorTextSize) {
    return boundary::CatchAtBoundary(
        kCollectionFailed,
        [&] {
            // The shared entry is held for the whole call, including the connection and the
            // writing.
            SharedEntry entry(TheModule().entryGate);
            return Collection(call, form, logonString, propertiesXml, result, errorText,
                              errorTextSize);
        },
        [&](boundary::Caught caught) {
            return Fail(errorText, errorTextSize, FailureText(call, caught), kCollectionFailed);
        });
}

int UserData(const char *logonString, const char *userDataXml, char **result) {
    BeginXmlCall(logonString);
    // With no place for a result, the call answers 0 and writes nothing; there is no error buffer
    // to explain why.
    if (result == nullptr)
        return 0;
    if (HostTextLength(userDataXml) == 0) {
        *result = boundary::CopyForHostOrThrow("");
        return 0;
    }
    std::string logon, ignored;
    // A document that ReadUserData cannot read answers 0 without writing the result; its error
    // text is discarded.
    if (!ReadUserData(userDataXml, logon, ignored))
        return 0;
    *result = boundary::CopyForHostOrThrow(logon);
    // 1 is answered only when a logon string was read from the document.
    return 1;
}

int Prepare(const char *logonString, const char *countersXml, char **result, char *errorText,
            int errorTextSize) {
    constexpr const char *kCall = "PrepareXmlCountersEx";
    BeginXmlCall(logonString);
    if (result == nullptr)
        return Fail(errorText, errorTextSize, NoResultPlace(kCall), kPreparationFailed);
    XmlDocument document;
    // The logon comes from the document; without it nothing is connected.
    std::string logon, error;
    if (!ReadUserData(countersXml, logon, error))
        return Fail(errorText, errorTextSize, error, kPreparationFailed);
    LogonFields fields;
    // The logon string from the document is split into server, user and password; it fails when
    // the values do not fit within kLogonStringMax characters.
    if (!ReadLogonFields(logon.c_str(), fields))
        return Fail(errorText, errorTextSize,
                    "The logon values of the document's monitor data do not fit in a logon "
                    "string of " + std::to_string(kLogonStringMax) +
                        " characters: shorten the server, user or password.",
                    kPreparationFailed);
    if (const std::string failure = Connect({fields.user, fields.password, fields.server});
        !failure.empty())
        return Fail(errorText, errorTextSize, failure, kPreparationFailed);
    Module &module = TheModule();
    const ObjectDescriber describer(module.objects(), module.config);
    std::string prepared;
    // PrepareCounters loads countersXml again by itself; ReadUserData above only supplied the
    // logon.
    if (!document.PrepareCounters(countersXml, describer, prepared))
        return Fail(errorText, errorTextSize, document.lastError(), kPreparationFailed);
    *result = boundary::CopyForHostOrThrow(prepared);
    return 0;
}

} // namespace

DBG_EXPORT int GetMeasurementsCollection(const char *logonString, const char *propertiesXml,
                                         char **result, char *errorText, int errorTextSize) {
    return CollectionExport("GetMeasurementsCollection", CollectionForm::Full, logonString,
                            propertiesXml, result, errorText, errorTextSize);
}

DBG_EXPORT int GetMeasurementsCollectionEx(const char *logonString, const char *propertiesXml,
                                           char **result, char *errorText, int errorTextSize) {
    return CollectionExport("GetMeasurementsCollectionEx", CollectionForm::Compact, logonString,
                            propertiesXml, result, errorText, errorTextSize);
}

DBG_EXPORT int GetUserDataStr(const char *logonString, const char *userDataXml, char **result) {
    // Zero is also the failure result here, and no handler is given, because this entry point has
    // no error buffer to fill.
    return boundary::CatchAtBoundary(0, [&] {
        SharedEntry entry(TheModule().entryGate);
        return UserData(logonString, userDataXml, result);
    });
}

DBG_EXPORT int PrepareXmlCountersEx(const char *logonString, const char *countersXml,
                                    char **result, uintptr_t, char *errorText,
                                    int errorTextSize) {
    return boundary::CatchAtBoundary(
        kPreparationFailed,
        [&] {
            SharedEntry entry(TheModule().entryGate);
            return Prepare(logonString, countersXml, result, errorText, errorTextSize);
        },
        [&](boundary::Caught caught) {
            return Fail(errorText, errorTextSize, FailureText("PrepareXmlCountersEx", caught),
                        kPreparationFailed);
        });
}
