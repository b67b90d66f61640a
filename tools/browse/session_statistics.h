// Which statistics of V$SESSTAT the server keeps per session, decided from the values the
// host can read through the monitor itself. The per-session view lists every statistic
// for every session, but the server keeps only a few of them per session: the others
// read 0 in every session, always, whatever the sessions do. A statistic is told to be
// one of those when it reads 0 in every session while the whole server's figure of it
// (V$SYSSTAT) is not 0: what the server counted, no session accounts for. One that some
// session reads other than 0 is kept per session. One that reads 0 in every session and
// on the whole server cannot be told apart now (nothing has happened that it counts); it
// is left unknown.
#pragma once

#include "tools/browse/catalogue_tree.h"
#include "tools/host/library.h"

#include <string>
#include <vector>

namespace browse {

// The object whose instances are sessions, and the object of the whole server's figures.
inline constexpr const char *kPerSessionObject = "V$SESSTAT";
inline constexpr const char *kServerObject = "V$SYSSTAT";

// The value string of one statistic's check: 2 when some session reads it other than 0,
// plus 1 when the server's figure of it is not 0.
std::string SessionValuesStatement(size_t statistic);

// What a check's value says.
SessionValues SessionValuesOf(double checked);

// The per-session values of each counter of V$SESSTAT (in the order listed; the
// statistic number of a counter is the position of the first counter of its name), one
// check each through the monitor with logonString. A check that fails leaves its
// counter NotTold; failure then holds the first failure's text. The counters named in
// unreadable (the statistics whose server figure cannot be read, which their checks
// read) are NotTold without a check.
std::vector<SessionValues> ReadSessionValues(host::MonitorLibrary &library,
                                             const std::string &logonString,
                                             const std::vector<std::string> &counters,
                                             std::string &failure,
                                             const std::vector<std::string> &unreadable = {});

// The counters of kServerObject in tree marked Readability::Unreadable.
std::vector<std::string> UnreadableStatistics(const std::vector<ObjectEntry> &tree);

// Sets the sessionValues of the counters of kPerSessionObject in tree (ReadSessionValues,
// the UnreadableStatistics of tree left unchecked); false, with failure set, when a check
// failed (its counter is NotTold).
bool MarkSessionValues(std::vector<ObjectEntry> &tree, host::MonitorLibrary &library,
                       const std::string &logonString, std::string &failure);

} // namespace browse
