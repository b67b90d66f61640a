// The alternate API: five tss_ functions over the monitor interface. A host initialises
// the monitor, receives the whole browse tree as one document, and pulls values for
// named items in one call; every text handed out is a malloc block released with
// tss_release_buffer.
//
// The functions run on the host's thread, one call at a time; activation and pulls share
// the measurement table and the sampling thread with the monitor interface, which guard
// them with the measurement lock.
//
// Every text handed to the host passes through HostText, which masks the passwords of
// connection strings and URIs: an error text may quote the server text, and the server
// text may hold a password.
#include "include/dbgauge.h"

#include "monitor/module.h"
#include "objects/object_info.h"
#include "oracle/connect_string_secrets.h"
#include "oracle/logon_string.h"
#include "support/config_file.h"
#include "support/host_boundary.h"
#include "support/message_text.h"
#include "tss/alternate_api_state.h"
#include "tss/browse_document.h"
#include "tss/item_names.h"
#include "tss/parameters.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The error buffer of one item's activation and pull.
constexpr int kErrorBufferSize = 1024;

// A malloc copy of an error text for the host, its secrets masked.
char *HostText(const std::string &text) {
    return boundary::CopyForHost(MaskConnectStringSecrets(text));
}

void SetCode(int *errorCode, int code) {
    if (errorCode != nullptr)
        *errorCode = code;
}

void SetText(char **errorText, const std::string &text) {
    if (errorText != nullptr)
        *errorText = HostText(text);
}

std::string ExceptionText(boundary::Caught caught) {
    return std::string("The alternate API could not complete the call: ") +
           (caught.what != nullptr ? caught.what : "unknown failure");
}

// Runs the body of a data function; an exception fails the call with -1 and its text, so
// that none leaves the library.
template <typename Body> bool Guarded(int *errorCode, char **errorText, Body body) {
    return boundary::CatchAtBoundary(false, body, [&](boundary::Caught caught) {
        SetCode(errorCode, -1);
        SetText(errorText, ExceptionText(caught));
        return false;
    });
}

// SetLoginInfo with the three parameters: 0, or -1 with the logon's text in the
// last-error text.
int LogOn(const tss::Logon &logon) {
    return SetLoginInfo(logon.user.c_str(), logon.password.c_str(), logon.server.c_str(), "",
                        "", "");
}

// Why a pull failed that gave no text of its own.
std::string NotSampledText(const std::string &name, const std::string &server, int result) {
    if (result == 1)
        return "The item \"" + name + "\" is not sampled on the server \"" + server +
               "\": it was deactivated through the monitor interface, and this interface "
               "activates an item only the first time it is named.";
    return "The item \"" + name + "\" is not active on the server \"" + server +
           "\": this interface activates an item once, on the server of the first call "
           "that names it.";
}

// Empty when browsing would accept the measurement as a pick; otherwise why not, as the
// object reports it. The object's report goes to the last-error text (errors are collected
// once this API is initialised); it is taken from there and the text put back as it was,
// so that the monitor interface's next browse does not fail on it.
std::string MeasureRefusal(Module &module, const tss::ItemMeasurement &measurement) {
    CObjectInfo *object = FindObjectInfo(module.objects(), measurement.object);
    if (object == nullptr)
        return "its object " + measurement.object + " is not known.";
    ErrorState &errors = module.errors;
    const std::string before = errors.LastErrorText();
    errors.ClearLastErrorText();
    const bool measurable = object->CanMeasure(measurement.counter, measurement.instance);
    std::string refusal = errors.LastErrorText();
    errors.SetLastErrorText(before);
    if (measurable)
        return {};
    return refusal.empty() ? "browsing refuses the same pick." : refusal;
}

// Activates the item the first time it is named, then pulls one sample of it into its
// value; false, with the item's error text, when it gets no value.
bool PullItem(Module &module, const tss::Logon &logon, const char *logonString,
              TssValueItem &item) {
    const std::string name = item.name != nullptr ? item.name : "";
    const auto measurement = tss::ResolveItemName(module.objects(), name);
    if (!measurement) {
        item.errorText = HostText(tss::UnresolvedItemText(name));
        return false;
    }
    char valueString[kValueStringMax + 1];
    BuildValueString(module.objects(), measurement->object.c_str(),
                     measurement->counter.c_str(), measurement->instance.c_str(), valueString,
                     kValueStringMax);

    // The measurement's name is the server: all items of one database share it.
    char error[kErrorBufferSize] = "";
    AlternateApiState &api = AlternateApi(module);
    if (api.activatedItems.count(name) == 0) {
        // What browsing would not let the host pick is not activated either.
        const std::string refusal = MeasureRefusal(module, *measurement);
        if (!refusal.empty()) {
            item.errorText = HostText("The item \"" + name + "\" cannot be measured: " + refusal);
            return false;
        }
    }
    if (api.activatedItems.count(name) == 0 &&
        ActivateMeasurement(valueString, logon.server.c_str(), logonString, error,
                            kErrorBufferSize - 1, nullptr, 0) == 0)
        api.activatedItems.insert(name);

    ValueRecord record;
    std::memset(&record, 0, sizeof record);
    const int result =
        GetNewData(valueString, logon.server.c_str(), &record, error, kErrorBufferSize - 1);
    if (result == 0) {
        item.value = record.kind == 0 ? record.u.value : record.rate;
        return true;
    }
    // The sample's own text, or the activation's; else why nothing was sampled.
    item.errorText = HostText(error[0] != '\0' ? std::string(error)
                                                 : NotSampledText(name, logon.server, result));
    return false;
}

} // namespace

DBG_EXPORT int tss_init_monitor(uintptr_t, char *errorText, int errorTextSize) {
    return boundary::CatchAtBoundary(
        -1,
        [&] {
            Module &module = TheModule();
            // From now on errors that would be shown go to the last-error text.
            module.errors.collectErrors = true;
            int flag = 0;
            const unsigned size = errorTextSize > 0 ? static_cast<unsigned>(errorTextSize) : 0;
            const int result = InitMonitor(0, 0, nullptr, 0, &flag, errorText, size);
            SharedEntry entry(module.entryGate);
            ConfigStore *store = module.session ? module.session->configStore() : nullptr;
            AlternateApi(module).sendDescription =
                result == 0 && store != nullptr
                    ? ReadConfigInt(store, module.config.path(), "SendDescription", "General", 1)
                    : 1;
            return result;
        },
        [&](boundary::Caught caught) {
            CopyBounded(errorText, ExceptionText(caught).c_str(), errorTextSize);
            return -1;
        });
}

DBG_EXPORT int tss_terminate_monitor(void) { return TerminateMonitor(); }

DBG_EXPORT bool tss_get_browse_data(uintptr_t, uintptr_t, const TssParameter *params,
                                    unsigned count, char **document, int *errorCode,
                                    char **errorText) {
    return Guarded(errorCode, errorText, [&] {
        Module &module = TheModule();
        SharedEntry entry(module.entryGate);
        const bool loggedOn = LogOn(tss::ReadTssParameters(params, count)) == 0;
        if (!loggedOn) {
            SetCode(errorCode, -1);
            SetText(errorText, module.errors.LastErrorText());
        } else {
            const std::string text =
                tss::BuildBrowseDocument(module.objects(), module.config,
                                         AlternateApi(module).sendDescription != 0);
            if (document != nullptr)
                *document = boundary::CopyForHost(text);
        }
        AlternateApi(module).listsLoaded = true;
        return loggedOn;
    });
}

DBG_EXPORT bool tss_get_new_data(uintptr_t, uintptr_t, const TssParameter *params,
                                 unsigned count, TssValueItem *items, int itemCount,
                                 int *errorCode, char **errorText) {
    return Guarded(errorCode, errorText, [&] {
        Module &module = TheModule();
        SharedEntry entry(module.entryGate);
        const tss::Logon logon = tss::ReadTssParameters(params, count);
        const int rc = LogOn(logon);
        if (rc != 0) {
            SetCode(errorCode, rc);
            SetText(errorText, module.errors.LastErrorText());
            return false;
        }
        AlternateApiState &api = AlternateApi(module);
        if (!api.listsLoaded) {
            for (const auto &object : module.objects()) {
                if (!object->Instances().empty())
                    object->Counters();
            }
            api.listsLoaded = true;
        }
        if (itemCount > 0 && items == nullptr) {
            SetCode(errorCode, -1);
            SetText(errorText, "The item list is missing (null) while its count is " +
                                   std::to_string(itemCount) + ".");
            return false;
        }
        char logonString[kLogonStringMax + 1];
        BuildLogonString(logonString, logon.user.c_str(), logon.server.c_str(),
                         logon.password.c_str());
        for (int i = 0; i < itemCount; ++i) {
            // The first item without a value ends the call; later items are untouched.
            if (!PullItem(module, logon, logonString, items[i]))
                return false;
        }
        return true;
    });
}

DBG_EXPORT void tss_release_buffer(char *buffer) { std::free(buffer); }
