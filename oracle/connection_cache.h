// The cache of open database sessions: one verified session per distinct
// (user, password, server). Owned by the monitor session (monitor/monitor_session.h).
// Host threads may look sessions up at the same time (two threads activating
// measurements): the map is guarded by a mutex, held across a logon so that one key never
// gets two sessions. The sampling thread uses the connections its measurements hold,
// which stay valid until CloseAllConnections (after that thread has been stopped).
#pragma once

#include "oracle/oracle_connection.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class ConnectionCache {
public:
    ConnectionCache() = default;
    ~ConnectionCache() { CloseAllConnections(); }
    ConnectionCache(const ConnectionCache &) = delete;
    ConnectionCache &operator=(const ConnectionCache &) = delete;

    // The cached session for the three texts, or a newly opened and verified one. On
    // failure returns null with error holding the message; nothing is cached, so a later
    // call tries again. A cache hit leaves error untouched; a new session empties it.
    OracleConnection *GetOracleConnection(const char *user, const char *password,
                                          const char *server, std::string &error);

    // Logs every session off, in key order, and empties the cache.
    void CloseAllConnections();

    // Cancels the call in flight on every cached session and a logon in progress, through
    // the client's obreak; does nothing when the client lacks it. Thread-safe: callable
    // from any thread while the cache exists and the client stays loaded. It waits for no
    // logon and no statement (only for the short lock of the list of logon areas); each
    // interrupted call returns promptly with the client's cancel error. A call that starts
    // after it is not affected, so a caller waiting for a thread to finish calls it again.
    void CancelAll();

    size_t size() const {
        std::lock_guard guard(mutex_);
        return connections_.size();
    }

private:
    using Key = std::tuple<std::string, std::string, std::string>; // user, password, server

    void AddLogonArea(OciDataArea *area);
    void RemoveLogonArea(OciDataArea *area);

    mutable std::mutex mutex_; // guards connections_; held across a logon
    std::map<Key, std::unique_ptr<OracleConnection>> connections_;

    // Guards logonAreas_; never held across a logon or a logoff. An area leaves the list
    // before its session is logged off, so CancelAll never reaches a released one.
    std::mutex areasMutex_;
    std::vector<OciDataArea *> logonAreas_; // the cached sessions' and a logon in progress
};
