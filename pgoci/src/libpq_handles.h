// Owners of libpq's handles, so that no raw handle is ever stored: a connection, a result
// and the cancel data of a connection.
#pragma once

#include <memory>

#include <libpq-fe.h>

namespace pgoci {

// Every connection is switched to non-blocking mode as soon as it is up, so PQfinish
// never waits to flush its farewell message to a server that does not read.
struct ConnectionDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionDeleter>;

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Shared: a cancel request still on its way keeps the data alive after the connection is
// gone.
using CancelHandle = std::shared_ptr<PGcancel>;

inline CancelHandle cancelHandleOf(PGconn *connection) {
    PGcancel *cancel = PQgetCancel(connection);
    if (!cancel) return nullptr;
    return CancelHandle(cancel, [](PGcancel *c) { PQfreeCancel(c); });
}

} // namespace pgoci
