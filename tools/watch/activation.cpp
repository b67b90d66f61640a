#include "tools/watch/activation.h"

namespace watch {

std::vector<ActivationFailure> ActivateAll(host::MonitorLibrary &library,
                                           const std::vector<WatchItem> &items, SampleLog &log) {
    std::vector<ActivationFailure> failures;
    for (size_t i = 0; i < items.size(); ++i) {
        char errorText[1024] = "";
        const WatchItem &item = items[i];
        if (library.ActivateMeasurement(item.valueString.c_str(), item.name.c_str(),
                                        item.logonString.c_str(), errorText, sizeof errorText,
                                        &SampleLog::OnValue, log.ContextOf(i)) != 0)
            failures.push_back({i, errorText});
    }
    return failures;
}

namespace {
// A trial's sample is the pull's record; one of the monitor's cycle is not needed.
void DBG_STDCALL IgnoreSample(ValueRecord, const char *, uintptr_t) {}
} // namespace

namespace {

// Activates, pulls once and deactivates the item: the pull's record, or nothing with
// failure set.
std::optional<ValueRecord> PullRecord(host::MonitorLibrary &library, const WatchItem &item,
                                      std::string &failure) {
    char error[1024] = "";
    if (library.ActivateMeasurement(item.valueString.c_str(), item.name.c_str(),
                                    item.logonString.c_str(), error, sizeof error,
                                    &IgnoreSample, 0) != 0) {
        failure = error[0] != '\0' ? error : "it cannot be activated";
        return std::nullopt;
    }
    ValueRecord record{};
    const int pulled = library.GetNewData(item.valueString.c_str(), item.name.c_str(), &record,
                                          error, sizeof error);
    char ignored[256];
    library.DeActivateMeasurement(item.valueString.c_str(), item.name.c_str(), ignored,
                                  sizeof ignored);
    if (pulled != 0) {
        failure = error[0] != '\0' ? error : "its statement gave no sample";
        return std::nullopt;
    }
    return record;
}

} // namespace

std::string TryOnce(host::MonitorLibrary &library, const WatchItem &item) {
    WatchItem trial = item;
    trial.name = "dbgauge trial: " + item.name;
    std::string failure;
    PullRecord(library, trial, failure);
    return failure;
}

std::optional<double> PullOnce(host::MonitorLibrary &library, const WatchItem &item,
                               std::string &failure) {
    const auto record = PullRecord(library, item, failure);
    if (!record)
        return std::nullopt;
    if (record->kind != 0) {
        failure = "the statement gave a rate, not a value";
        return std::nullopt;
    }
    return record->u.value;
}

void DeactivateAll(host::MonitorLibrary &library, const std::vector<WatchItem> &items) {
    for (const WatchItem &item : items) {
        char ignored[256];
        library.DeActivateMeasurement(item.valueString.c_str(), item.name.c_str(), ignored,
                                      sizeof ignored);
    }
}

std::string LogonString(const std::string &server, const std::string &user,
                        const std::string &password) {
    std::string text;
    auto field = [&text](const char *key, const std::string &value) {
        text += key;
        text += std::to_string(value.size());
        text += ' ';
        text += value;
        text += ' ';
    };
    field("srvname=", server);
    field("usrname=", user);
    field("passwd=", password);
    field("LogonExtra1=", "");
    field("LogonExtra2=", "");
    field("LogonExtra3=", "");
    return text;
}

bool ParseMeasureOption(const std::string &text, std::string &name, std::string &valueString) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    name = text.substr(0, equals);
    valueString = text.substr(equals + 1);
    return valueString.size() > 1 && (valueString[0] == '1' || valueString[0] == '2');
}

} // namespace watch
