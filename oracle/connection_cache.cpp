/*
 * Implements the session cache. A lookup under mutex_ returns a cached session or opens a new one,
 * registering its logon area before the logon so that CancelAll can interrupt it, and removing the
 * area again when the logon fails. CancelAll walks only the area list under its own mutex, so it
 * never waits for a logon that holds mutex_.
 */
#include "oracle/connection_cache.h"

#include "oracle/client_binding.h"

#include <algorithm>

OracleConnection *ConnectionCache::GetOracleConnection(const char *user, const char *password,
                                                       const char *server, std::string &error) {
    Key key{user, password, server};
    std::lock_guard guard(mutex_);
    if (auto found = connections_.find(key); found != connections_.end())
        return found->second.get();

    auto connection = std::make_unique<OracleConnection>(user, password, server);
    AddLogonArea(connection->logonArea());
    connection->OracleConnect(error);
    if (!error.empty()) {
        RemoveLogonArea(connection->logonArea());
        return nullptr; // logged off as it goes out of scope
    }
    OracleConnection *opened = connection.get();
    connections_.emplace(std::move(key), std::move(connection));
    return opened;
}

void ConnectionCache::CloseAllConnections() {
    std::lock_guard guard(mutex_);
    {
        // Taken inside mutex_, the same order GetOracleConnection uses through AddLogonArea and
        // RemoveLogonArea, while CancelAll takes areasMutex_ alone, so the two locks are never
        // taken the other way round.
        std::lock_guard areas(areasMutex_);
        logonAreas_.clear();
    }
    while (!connections_.empty())
        connections_.erase(connections_.begin());
}

void ConnectionCache::CancelAll() {
    // Read once into a local so that the null check and every call use the same pointer.
    const OciObreakFn obreak = gFuncs.my_obreak;
    if (obreak == nullptr)
        return;
    std::lock_guard areas(areasMutex_);
    for (OciDataArea *area : logonAreas_)
        obreak(area);
}

void ConnectionCache::AddLogonArea(OciDataArea *area) {
    std::lock_guard areas(areasMutex_);
    logonAreas_.push_back(area);
}

void ConnectionCache::RemoveLogonArea(OciDataArea *area) {
    std::lock_guard areas(areasMutex_);
    logonAreas_.erase(std::remove(logonAreas_.begin(), logonAreas_.end(), area),
                      logonAreas_.end());
}
