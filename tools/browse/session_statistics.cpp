/*
 * Decides for each V$SESSTAT counter whether the server keeps it per session. It runs one check
 * per statistic through the monitor and reads back a number from 0 to 3. MarkSessionValues first
 * gathers the V$SYSSTAT counters marked unreadable. It then runs ReadSessionValues over the
 * counter names of each V$SESSTAT object and writes the results back by position. A name listed
 * twice reuses the first one's result, and a failed check leaves NotTold while keeping the first
 * failure's text.
 */
#include "tools/browse/session_statistics.h"

#include "tools/host/one_value.h"

#include <algorithm>
#include <cmath>

namespace browse {

std::string SessionValuesStatement(size_t statistic) {
    const std::string n = std::to_string(statistic);
    // The same statistic number goes into both subqueries, so the value is 0, 1, 2 or 3.
    return "1SELECT CASE WHEN EXISTS (SELECT 1 FROM V$SESSTAT WHERE STATISTIC# = " + n +
           " AND VALUE <> 0) THEN 2 ELSE 0 END + CASE WHEN EXISTS (SELECT 1 FROM V$SYSSTAT "
           "WHERE STATISTIC# = " + n + " AND VALUE <> 0) THEN 1 ELSE 0 END FROM DUAL";
}

SessionValues SessionValuesOf(double checked) {
    // Rounded, so 2.9999 counts as 3; 3 and 2 give Kept, 1 gives AlwaysZero, and 0 or any negative
    // value gives Unknown.
    const long value = std::lround(checked);
    if (value >= 2)
        return SessionValues::Kept;
    return value == 1 ? SessionValues::AlwaysZero : SessionValues::Unknown;
}

std::vector<SessionValues> ReadSessionValues(host::MonitorLibrary &library,
                                             const std::string &logonString,
                                             const std::vector<std::string> &counters,
                                             std::string &failure,
                                             const std::vector<std::string> &unreadable) {
    std::vector<SessionValues> values;
    for (size_t i = 0; i < counters.size(); ++i) {
        // The position of the first counter with this name; for the names {"a", "b", "a"}, i = 2
        // gives 0.
        const size_t statistic = static_cast<size_t>(
            std::find(counters.begin(), counters.end(), counters[i]) - counters.begin());
        if (statistic < i) { // a name listed twice measures the first
            // values[statistic] exists already, because statistic < i.
            values.push_back(values[statistic]);
            continue;
        }
        if (std::find(unreadable.begin(), unreadable.end(), counters[i]) != unreadable.end()) {
            values.push_back(SessionValues::NotTold); // its check reads the server's figure
            continue;
        }
        // The check's name carries the statistic number, so a failure's text can be traced to its
        // statistic.
        const host::Measurement check{"dbgauge browse: per-session values of statistic " +
                                         std::to_string(statistic),
                                     SessionValuesStatement(statistic), logonString, ""};
        std::string text;
        const auto checked = host::PullOneValue(library, check, text);
        // Only the first failure's text is kept; later failures still mark their counters NotTold.
        if (!checked && failure.empty())
            failure = text;
        values.push_back(checked ? SessionValuesOf(*checked) : SessionValues::NotTold);
    }
    return values;
}

std::vector<std::string> UnreadableStatistics(const std::vector<ObjectEntry> &tree) {
    std::vector<std::string> names;
    for (const ObjectEntry &object : tree) {
        // Only the counters of the server object can make a statistic unreadable.
        if (object.name != kServerObject)
            continue;
        for (const CounterEntry &counter : object.counters)
            if (counter.readability == Readability::Unreadable)
                names.push_back(counter.name);
    }
    return names;
}

bool MarkSessionValues(std::vector<ObjectEntry> &tree, host::MonitorLibrary &library,
                       const std::string &logonString, std::string &failure) {
    const std::vector<std::string> unreadable = UnreadableStatistics(tree);
    for (ObjectEntry &object : tree) {
        if (object.name != kPerSessionObject)
            continue;
        std::vector<std::string> names;
        for (const CounterEntry &counter : object.counters)
            names.push_back(counter.name);
        const auto values = ReadSessionValues(library, logonString, names, failure, unreadable);
        // values holds one entry per counter, in the order of names, so positions line up.
        for (size_t i = 0; i < values.size(); ++i)
            object.counters[i].sessionValues = values[i];
    }
    // A failure already set on entry also makes this false, and that text is kept.
    return failure.empty();
}

} // namespace browse
