/*
 * Binds callers' data areas to shared Session and Cursor objects through one process-wide table of
 * id-keyed maps, created at load. Attaching stores the object under a fresh id and writes a tag
 * (marker plus id) into the area's client-owned bytes. Finding and detaching read the tag back,
 * check the marker and look the id up, all under the table's mutex. ClientCall's counter lets the
 * unload hook tell whether the table can be freed.
 */
#include "areas.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace pgoci {

namespace {

constexpr uint32_t kSessionMarker = 0x4C50474Fu; // "OGPL"
constexpr uint32_t kCursorMarker = 0x43504743u;  // "CGPC"
constexpr size_t kTagOffset = 2;                 // within clientPrivate, 8-byte aligned area

struct Tag {
    uint32_t marker;
    uint32_t pad;
    uint64_t id;
};
// Fails the build if the tag would run past clientPrivate.
static_assert(kTagOffset + sizeof(Tag) <= sizeof(OciDataArea::clientPrivate));

Tag readTag(const OciDataArea &area) {
    Tag tag;
    // Copied byte-wise, so the bytes need no particular alignment or object type for Tag to be
    // read.
    std::memcpy(&tag, area.clientPrivate + kTagOffset, sizeof tag);
    return tag;
}

void writeTag(OciDataArea &area, uint32_t marker, uint64_t id) {
    // The padding is zeroed so every byte of the written tag is defined.
    Tag tag{marker, 0, id};
    std::memcpy(area.clientPrivate + kTagOffset, &tag, sizeof tag);
}

struct Table {
    std::mutex mutex;
    // One counter serves both maps and only grows, so an id is never reused and never names both a
    // session and a cursor; a cleared tag (id 0) matches no entry.
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Session>> sessions;
    std::map<uint64_t, std::shared_ptr<Cursor>> cursors;
};

// Created when the library is loaded, released when it is unloaded (see ClientCall).
std::atomic<Table *> gTable{nullptr};
std::atomic<int> gCallsInProgress{0};

// Runs at load, before any exported call can reach table().
__attribute__((constructor)) void createTable() { gTable.store(new Table); }

// Runs at dlclose and at the process's end alike. The table is taken out of reach first,
// so that a call starting now finds none; it is freed only when no call had started.
__attribute__((destructor)) void releaseTable() {
    Table *t = gTable.exchange(nullptr);
    if (!t) return;
    bool idle;
    {
        std::lock_guard lock(t->mutex);
        // Checked under the mutex so no attach or detach can be halfway through.
        idle = gCallsInProgress.load() == 0 && t->sessions.empty() && t->cursors.empty();
    }
    // Otherwise the table is put back so calls still under way keep working; it is then never
    // freed.
    if (idle) delete t;
    else gTable.store(t);
}

Table &table() {
    Table *t = gTable.load();
    // Reached when a call begins after the unload hook has taken the table.
    if (!t) throw std::logic_error("the client library is being unloaded");
    return *t;
}

template <typename T>
std::shared_ptr<T> find(const std::map<uint64_t, std::shared_ptr<T>> &map,
                        const OciDataArea &area, uint32_t marker) {
    Tag tag = readTag(area);
    // A zero marker (a cleared tag) or bytes holding something else are refused here before any
    // lookup.
    if (tag.marker != marker) return nullptr;
    auto it = map.find(tag.id);
    return it == map.end() ? nullptr : it->second;
}

} // namespace

ClientCall::ClientCall() { gCallsInProgress.fetch_add(1); }
ClientCall::~ClientCall() { gCallsInProgress.fetch_sub(1); }

void attachSession(OciDataArea &area, std::shared_ptr<Session> session) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    uint64_t id = t.nextId++;
    t.sessions.emplace(id, std::move(session));
    writeTag(area, kSessionMarker, id);
}

void attachCursor(OciDataArea &area, std::shared_ptr<Cursor> cursor) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    uint64_t id = t.nextId++;
    t.cursors.emplace(id, std::move(cursor));
    writeTag(area, kCursorMarker, id);
}

std::shared_ptr<Session> findSession(const OciDataArea &area) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return find(t.sessions, area, kSessionMarker);
}

std::shared_ptr<Cursor> findCursor(const OciDataArea &area) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return find(t.cursors, area, kCursorMarker);
}

std::shared_ptr<Session> detachSession(OciDataArea &area) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    auto session = find(t.sessions, area, kSessionMarker);
    if (!session) return nullptr;
    // Dropping the table's reference alone; the returned pointer keeps the session alive for the
    // caller.
    t.sessions.erase(readTag(area).id);
    for (auto it = t.cursors.begin(); it != t.cursors.end();)
        it = it->second->session() == session ? t.cursors.erase(it) : std::next(it);
    // Zeroing the marker makes a second detach or find on this area return null.
    writeTag(area, 0, 0);
    return session;
}

std::shared_ptr<Cursor> detachCursor(OciDataArea &area) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    auto cursor = find(t.cursors, area, kCursorMarker);
    if (!cursor) return nullptr;
    t.cursors.erase(readTag(area).id);
    writeTag(area, 0, 0);
    return cursor;
}

} // namespace pgoci
