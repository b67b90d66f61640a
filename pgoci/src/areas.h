// Ties the callers' data areas to the client's state. An open area carries a tag (a
// marker and a never-reused id) in its client-owned bytes; the state lives in a table
// keyed by that id, so a closed, copied-over or never-opened area is recognised and
// refused instead of being followed as a pointer.
#pragma once

#include <memory>

#include "cursor.h"
#include "oci7.h"
#include "session.h"

namespace pgoci {

// Marks a thread as inside an exported call for its lifetime. The functions below are
// called only while one is alive: the table they use is released when the library is
// unloaded, and only if then no call is in progress and no session or cursor is left
// (at the process's end another thread may still be using the client; the table then
// stays).
class ClientCall {
public:
    ClientCall();
    ~ClientCall();
    ClientCall(const ClientCall &) = delete;
    ClientCall &operator=(const ClientCall &) = delete;
};

void attachSession(OciDataArea &area, std::shared_ptr<Session> session);
void attachCursor(OciDataArea &area, std::shared_ptr<Cursor> cursor);

std::shared_ptr<Session> findSession(const OciDataArea &area);
std::shared_ptr<Cursor> findCursor(const OciDataArea &area);

// Each of these throws std::logic_error once the table has been released.

// Removes the area's state and its tag; detaching a session also drops every cursor
// opened on it. Returns what was attached (null if nothing).
std::shared_ptr<Session> detachSession(OciDataArea &area);
std::shared_ptr<Cursor> detachCursor(OciDataArea &area);

} // namespace pgoci
