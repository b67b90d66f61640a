// The statistics objects: "V$SYSSTAT" (system-wide statistics, instances from
// V$INSTANCE) and "V$SESSTAT" (per-session statistics, instances from V$SESSION). Both
// take their counters from V$STATNAME, each with its statistic number: a statistic keeps
// its number on every server version, and a version that lacks a statistic leaves a gap
// (PostgreSQL 13 has no session figures), so a number is read, not counted.
#pragma once

#include "objects/object_info.h"

#include <optional>

// What both statistics objects share: the counters from V$STATNAME, and a pick is
// accepted only for a counter of that list, so that no pick measures a statistic other
// than the one it names.
class CStatisticsInfo : public CObjectInfo {
public:
    using CObjectInfo::CObjectInfo;
    bool CanMeasure(const std::string &counter, const std::string &instance) override;
    void LoadCounters() override;

protected:
    // The statistic number of a counter of the loaded list.
    size_t StatisticNumber(const std::string &counter);

private:
    // The statistic number of each counter, in the list's order.
    std::vector<size_t> numbers_;
};

class CVSYSSTATInfo : public CStatisticsInfo {
public:
    explicit CVSYSSTATInfo(const ObjectSources &sources) : CStatisticsInfo("V$SYSSTAT", sources) {}
    // "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = n"; the instance is not used.
    std::string GetValueQuery(const std::string &counter, const std::string &instance) override;
    void LoadInstances() override;
};

class CVSESSTATInfo : public CStatisticsInfo {
public:
    explicit CVSESSTATInfo(const ObjectSources &sources) : CStatisticsInfo("V$SESSTAT", sources) {}
    // "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = n AND SID = s", s being the SID of
    // the instance name (SessionIdText).
    std::string GetValueQuery(const std::string &counter, const std::string &instance) override;
    // Also refuses an instance name that names no session (no SID before its first "/").
    bool CanMeasure(const std::string &counter, const std::string &instance) override;
    void LoadInstances() override;
};

// The SID text of a session instance name: the part before its first "/" when that is a
// decimal integer (an optional "-" and 1 to 10 digits), otherwise "-1". Nothing else of
// an instance name ever reaches a statement.
std::string SessionIdText(const std::string &instance);

// The loaders. Each reads its list with one count query (the names also with a width
// query) and one array fetch through the connection. Nothing (no list at all) without a
// connection or when a query fails; an empty list when the count is 0.
struct StatisticNames {
    std::vector<std::string> names;
    std::vector<size_t> numbers; // the statistic number of each name
};
std::optional<StatisticNames> LoadStatisticNames(OracleConnection *connection);
std::optional<std::vector<std::string>> LoadDatabaseInstances(OracleConnection *connection);
std::optional<std::vector<std::string>> LoadSessionInstances(OracleConnection *connection);
