// The browse interface: naming the database, listing objects, counters and instances,
// picking measurements and handing the picks back as browse records.
//
// Every function runs on the host's thread and takes no lock. Before InitMonitor (and
// after TerminateMonitor) there is no browse state: the functions then fail (-1), count
// nothing (0) or return null. Strings returned to the host are fresh malloc copies that
// the host releases with free or FreeMonitorStringAllocation.
#include "include/dbgauge.h"

#include "monitor/browse_record.h"
#include "monitor/browse_state.h"
#include "monitor/entry_gate.h"
#include "monitor/module.h"
#include "oracle/client_binding.h"
#include "oracle/logon_string.h"
#include "support/errors.h"
#include "support/host_boundary.h"
#include "support/message_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// BrowseMonitor is not told the size of its message buffer; it copies at most this many
// bytes into it, terminator included.
constexpr long long kBrowseMessageSize = 1024;

const char *Text(const char *text) { return text != nullptr ? text : ""; }

// The session of the call; null while the monitor is not initialised.
MonitorSession *Session() { return TheModule().session.get(); }

CObjectInfo *Object(const char *name) {
    MonitorSession *session = Session();
    if (session == nullptr || name == nullptr)
        return nullptr;
    return FindObjectInfo(session->objects(), name);
}

template <typename List> char *EntryCopy(const List &list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return boundary::CopyForHost(list[static_cast<size_t>(index)]);
}

int BrowseFailure(const std::string &text, BrowseRecord **records, int *count, char *message) {
    if (count != nullptr)
        *count = 0;
    if (records != nullptr)
        *records = nullptr;
    CopyBounded(message, text.c_str(), kBrowseMessageSize);
    return -1;
}

int Browse(const char *logonString, BrowseRecord **records, int *count, char *message) {
    Module &module = TheModule();
    if (!module.session)
        return BrowseFailure("The monitor is not initialised: call InitMonitor first.", records,
                             count, message);
    MonitorSession &session = *module.session;
    session.browse().logonString = Text(logonString);
    InitOciOnce();
    // After the alternate API's initialisation there is no callback: nothing to call.
    session.CallHost(message);

    const std::string error = module.errors.LastErrorText();
    if (!error.empty())
        return BrowseFailure(error, records, count, message);

    BrowseState &browse = session.browse();
    const size_t n = browse.picked.size();
    BrowseRecord *array = nullptr;
    if (n > 0) {
        array = static_cast<BrowseRecord *>(std::malloc(n * sizeof(BrowseRecord)));
        // No records without memory for them: the picks stay for the next BrowseMonitor.
        if (array == nullptr)
            return BrowseFailure("The browse records could not be allocated (" +
                                     std::to_string(n) + " picks): the system is out of memory.",
                                 records, count, message);
    }
    if (count != nullptr)
        *count = static_cast<int>(n);
    if (records != nullptr)
        *records = array;
    CopyBounded(message, "", kBrowseMessageSize);
    module.errors.ClearLastErrorText();
    size_t i = 0;
    for (const std::string &key : browse.picked)
        BuildBrowseRecord(array[i++], key, browse, session.objects(), module.config);
    // Without the host to receive them, the records would leak.
    if (records == nullptr)
        std::free(array);
    for (auto &object : session.objects())
        object->DropLists();
    browse.connectionInUse = nullptr;
    browse.picked.clear();
    return 0;
}

// SetLoginInfo's work: connects through the cache and makes the connection the browse's
// connection in use (none when the logon fails).
int LogOn(const char *user, const char *password, const char *server) {
    Module &module = TheModule();
    module.errors.ClearLastErrorText();
    if (!module.session) {
        module.errors.SetLastErrorText("The monitor is not initialised: call InitMonitor first.");
        return -1;
    }
    // A logon whose logon string cannot be written whole could be browsed but never
    // activated from the records that browsing hands out: refused here, at once.
    if (std::string tooLong = LogonTooLongText(user, server, password); !tooLong.empty()) {
        module.session->browse().connectionInUse = nullptr;
        module.errors.SetLastErrorText(tooLong);
        return -1;
    }
    std::string error;
    MonitorSession &session = *module.session;
    OracleConnection *connection =
        session.connections().GetOracleConnection(user, password, server, error);
    session.browse().connectionInUse = connection;
    if (!error.empty())
        module.errors.SetLastErrorText(error);
    return error.empty() && connection != nullptr ? 0 : -1;
}

} // namespace

DBG_EXPORT int SetLoginInfo(const char *user, const char *password, const char *server,
                            const char *, const char *, const char *) {
    return boundary::CatchAtBoundary(
        -1,
        [&] {
            SharedEntry entry(TheModule().entryGate);
            return LogOn(Text(user), Text(password), Text(server));
        },
        [](boundary::Caught) {
            if (MonitorSession *session = Session())
                session->browse().connectionInUse = nullptr;
            return -1;
        });
}

DBG_EXPORT int MeasurementAdded(const char *object, const char *counter, const char *instance) {
    return boundary::CatchAtBoundary(-1, [&] {
        SharedEntry entry(TheModule().entryGate);
        CObjectInfo *info = Object(object);
        if (info == nullptr)
            return -1;
        const auto key = EncodePickKey(object, Text(counter), Text(instance));
        // Names of 256 bytes or more do not fit a key: refused, never cut.
        if (!key)
            return -1;
        if (!info->CanMeasure(Text(counter), Text(instance)))
            return -1;
        Session()->browse().picked.insert(*key);
        return 0;
    });
}

DBG_EXPORT int BrowseMonitor(uintptr_t, const char *logonString, BrowseRecord **records,
                             int *count, char *message) {
    return boundary::CatchAtBoundary(
        -1,
        [&] {
            SharedEntry entry(TheModule().entryGate);
            return Browse(logonString, records, count, message);
        },
        [&](boundary::Caught) {
            return BrowseFailure("The browse could not be completed.", records, count, message);
        });
}

DBG_EXPORT int GetNumberOfObjects(void) {
    return boundary::CatchAtBoundary(0, [] {
        SharedEntry entry(TheModule().entryGate);
        MonitorSession *session = Session();
        return session != nullptr ? static_cast<int>(session->objects().size()) : 0;
    });
}

DBG_EXPORT char *GetObjectById(int index) {
    return boundary::CatchAtBoundary<char *>(nullptr, [&]() -> char * {
        SharedEntry entry(TheModule().entryGate);
        MonitorSession *session = Session();
        if (session == nullptr || index < 0 ||
            static_cast<size_t>(index) >= session->objects().size())
            return nullptr;
        return boundary::CopyForHost(session->objects()[static_cast<size_t>(index)]->name());
    });
}

DBG_EXPORT int GetNumberOfCounters(const char *object) {
    return boundary::CatchAtBoundary(0, [&] {
        SharedEntry entry(TheModule().entryGate);
        CObjectInfo *info = Object(object);
        return info != nullptr ? static_cast<int>(info->Counters().size()) : 0;
    });
}

DBG_EXPORT char *GetCounterById(const char *object, int index) {
    return boundary::CatchAtBoundary<char *>(nullptr, [&] {
        SharedEntry entry(TheModule().entryGate);
        CObjectInfo *info = Object(object);
        return info != nullptr ? EntryCopy(info->Counters(), index) : nullptr;
    });
}

DBG_EXPORT int GetNumberOfInstances(const char *object) {
    return boundary::CatchAtBoundary(0, [&] {
        SharedEntry entry(TheModule().entryGate);
        CObjectInfo *info = Object(object);
        return info != nullptr ? static_cast<int>(info->Instances().size()) : 0;
    });
}

DBG_EXPORT char *GetInstanceById(const char *object, int index) {
    return boundary::CatchAtBoundary<char *>(nullptr, [&] {
        SharedEntry entry(TheModule().entryGate);
        CObjectInfo *info = Object(object);
        return info != nullptr ? EntryCopy(info->Instances(), index) : nullptr;
    });
}

DBG_EXPORT char *GetCounterDescription(const char *counter) {
    return boundary::CatchAtBoundary<char *>(nullptr, [&] {
        SharedEntry entry(TheModule().entryGate);
        return boundary::CopyForHost(DescriptionOf(TheModule().config, Text(counter)));
    });
}

DBG_EXPORT void CancelAdd(void) {}

DBG_EXPORT int SetMonitorRate(int) { return -1; }

DBG_EXPORT void FreeMonitorStringAllocation(char **place) {
    if (place == nullptr)
        return;
    std::free(*place);
    *place = nullptr;
}
