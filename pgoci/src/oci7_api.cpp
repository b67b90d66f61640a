// The exported calls: argument checks, the data areas' rc, and no exception ever leaving
// the library.
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "areas.h"
#include "errors.h"
#include "oci7.h"

// The Windows DLLs list their exports in a module-definition file.
#if defined(_WIN32)
#define PGOCI_EXPORT extern "C"
#else
#define PGOCI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace pgoci {
namespace {

std::string text(const char *s, int length) {
    if (!s) return {};
    return length < 0 ? std::string(s) : std::string(s, static_cast<size_t>(length));
}

int setRc(OciDataArea *area, int error) {
    if (area) area->rc = static_cast<uint16_t>(error);
    return error;
}

// Runs body as a call in progress, turning any exception into an error on the area.
template <typename Body> int guarded(OciDataArea *area, Body body) {
    ClientCall active;
    try {
        return body();
    } catch (...) {
        return setRc(area, kServerError);
    }
}

} // namespace
} // namespace pgoci

using namespace pgoci;

PGOCI_EXPORT int opinit(int) { return 0; }

PGOCI_EXPORT int olog(OciDataArea *lda, unsigned char *, const char *user, int userLength,
                      const char *password, int passwordLength, const char *connectString,
                      int connectLength, unsigned) {
    if (!lda) return kMissingParameter;
    return guarded(lda, [&] {
        // A logon area still holding a session is logged off first, so nothing leaks.
        if (auto previous = detachSession(*lda)) {
            Session::Call call(*previous);
            previous->close();
        }
        auto session = std::make_shared<Session>(text(user, userLength),
                                                 text(password, passwordLength),
                                                 text(connectString, connectLength));
        // Attached before it connects, so that obreak can interrupt the logon.
        attachSession(*lda, session);
        Session::Call call(*session);
        return setRc(lda, session->logOn());
    });
}

PGOCI_EXPORT int ologof(OciDataArea *lda) {
    if (!lda) return kMissingParameter;
    return guarded(lda, [&] {
        auto session = detachSession(*lda);
        if (!session) return setRc(lda, kNotLoggedOn);
        Session::Call call(*session);
        session->close();
        return setRc(lda, 0);
    });
}

PGOCI_EXPORT int oopen(OciDataArea *cursor, OciDataArea *lda, const char *, int, int,
                       const char *, int) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        detachCursor(*cursor); // reopening an open cursor area replaces its cursor
        std::shared_ptr<Session> session = lda ? findSession(*lda) : nullptr;
        if (!session) return setRc(cursor, kNotLoggedOn);
        cursor->functionCode = 0;
        cursor->rowsProcessed = 0;
        cursor->parseErrorOffset = 0;
        attachCursor(*cursor, std::make_shared<Cursor>(session));
        return setRc(cursor, 0);
    });
}

PGOCI_EXPORT int oclose(OciDataArea *cursor) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        return setRc(cursor, detachCursor(*cursor) ? 0 : kInvalidCursor);
    });
}

PGOCI_EXPORT int oparse(OciDataArea *cursor, const char *statement, int statementLength,
                        int deferred, unsigned) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        auto c = findCursor(*cursor);
        if (!c) return setRc(cursor, kInvalidCursor);
        if (!statement) return setRc(cursor, kMissingParameter);
        std::lock_guard lock(c->mutex());
        return c->parse(*cursor, text(statement, statementLength), deferred != 0);
    });
}

PGOCI_EXPORT int odefin(OciDataArea *cursor, int position, void *buffer, int bufferLength,
                        int externalType, int, int16_t *indicators, const char *, int, int,
                        uint16_t *returnLengths, uint16_t *returnCodes) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        auto c = findCursor(*cursor);
        if (!c) return setRc(cursor, kInvalidCursor);
        ColumnDefinition def{static_cast<uint8_t *>(buffer), bufferLength, externalType,
                             indicators, returnLengths, returnCodes};
        std::lock_guard lock(c->mutex());
        return c->define(*cursor, position, def);
    });
}

PGOCI_EXPORT int oexfet(OciDataArea *cursor, unsigned rows, int, int exact) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        auto c = findCursor(*cursor);
        if (!c) return setRc(cursor, kInvalidCursor);
        std::lock_guard lock(c->mutex());
        return c->executeAndFetch(*cursor, rows, exact != 0);
    });
}

PGOCI_EXPORT int odescr(OciDataArea *cursor, int position, int32_t *dbSize, int16_t *dbType,
                        char *name, int32_t *nameLength, int32_t *displaySize,
                        int16_t *precision, int16_t *scale, int16_t *nullOk) {
    if (!cursor) return kMissingParameter;
    return guarded(cursor, [&] {
        auto c = findCursor(*cursor);
        if (!c) return setRc(cursor, kInvalidCursor);
        ColumnDescription d;
        int error;
        {
            std::lock_guard lock(c->mutex());
            error = c->describe(*cursor, position, d);
        }
        if (error) return error;
        if (dbSize) *dbSize = d.dbSize;
        if (dbType) *dbType = d.dbType;
        if (displaySize) *displaySize = d.displaySize;
        if (precision) *precision = d.precision;
        if (scale) *scale = d.scale;
        if (nullOk) *nullOk = d.nullOk;
        // nameLength: in, the size of name; out, the length of the name written.
        if (nameLength) {
            size_t room = name && *nameLength > 0 ? static_cast<size_t>(*nameLength) : 0;
            size_t copied = std::min(room, d.name.size());
            if (copied) std::memcpy(name, d.name.data(), copied);
            *nameLength = static_cast<int32_t>(copied);
        }
        return 0;
    });
}

// The area is only looked up, never written: another thread's call may be using it.
PGOCI_EXPORT int obreak(OciDataArea *lda) {
    if (!lda) return kMissingParameter;
    ClientCall active;
    try {
        std::shared_ptr<Session> session = findSession(*lda);
        if (!session) return kNotLoggedOn;
        session->interrupt();
        return 0;
    } catch (...) {
        return kServerError;
    }
}

PGOCI_EXPORT int oerhms(OciDataArea *lda, int rcode, char *buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    ClientCall active;
    try {
        std::string message;
        std::shared_ptr<Session> session;
        if (lda) {
            session = findSession(*lda);
            if (!session)
                if (auto cursor = findCursor(*lda)) session = cursor->session();
        }
        if (!session || !session->lastErrorText(rcode, message)) message = errorText(rcode);
        size_t copied = std::min(message.size(), static_cast<size_t>(bufferSize) - 1);
        std::memcpy(buffer, message.data(), copied);
        buffer[copied] = '\0';
        return static_cast<int>(copied);
    } catch (...) {
        buffer[0] = '\0';
        return 0;
    }
}

PGOCI_EXPORT int obatch(OciDataArea *lda, OciBatchStatement *statements, int count) {
    if (!lda || count < 0 || (count > 0 && !statements)) return kMissingParameter;
    ClientCall active;
    try {
        std::shared_ptr<Session> session = findSession(*lda);
        if (!session) return kNotLoggedOn;
        // Each statement gets a cursor of its own, as oopen would give it, that is never
        // attached to an area: the batch needs no area of the caller's.
        std::deque<Cursor> cursors;
        std::vector<OciDataArea> areas(static_cast<size_t>(count));
        std::vector<const ParsedStatement *> parsed;
        std::vector<int> itemOf; // the caller's statement of each parsed one
        parsed.reserve(areas.size());
        for (int i = 0; i < count; ++i) {
            OciBatchStatement &item = statements[i];
            Cursor &cursor = cursors.emplace_back(session);
            OciDataArea &area = areas[static_cast<size_t>(i)];
            if (item.statement) {
                cursor.parse(area, item.statement, true);
                ColumnDefinition value{reinterpret_cast<uint8_t *>(item.value), item.valueSize,
                                       OCI_EXT_STRING, &item.indicator, nullptr, nullptr};
                cursor.define(area, 1, value);
                parsed.push_back(cursor.statement());
                itemOf.push_back(i);
            }
        }
        const TurnHook turn = [statements, &itemOf](size_t index) {
            const OciBatchStatement &item = statements[itemOf[index]];
            if (item.turn) item.turn(item.turnContext);
        };
        std::vector<Outcome> outcomes;
        {
            Session::Call call(*session);
            outcomes = session->run(parsed, turn);
        }
        size_t next = 0;
        for (int i = 0; i < count; ++i) {
            OciBatchStatement &item = statements[i];
            OciDataArea &area = areas[static_cast<size_t>(i)];
            Cursor &cursor = cursors[static_cast<size_t>(i)];
            const int rc = item.statement ? cursor.complete(area, std::move(outcomes[next++]), 1, false)
                                          : setRc(&area, kMissingParameter);
            item.rc = static_cast<uint16_t>(rc);
            if (rc && item.errorText && item.errorTextSize > 0) {
                std::string message;
                if (!session->lastErrorText(rc, message)) message = errorText(rc);
                size_t copied =
                    std::min(message.size(), static_cast<size_t>(item.errorTextSize) - 1);
                std::memcpy(item.errorText, message.data(), copied);
                item.errorText[copied] = '\0';
            }
        }
        return 0;
    } catch (...) {
        return kServerError;
    }
}
