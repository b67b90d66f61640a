// Measurements picked by name through the monitor's browse interface, for the verbs that
// activate them (watch, serve): the picks checked against what the database lists and
// added as a controller's browse dialog adds them, or every counter of one object.
#pragma once

#include "tools/browse/session.h"
#include "tools/host/library.h"
#include "tools/logon/logon_options.h"
#include "tools/run/activation.h"

#include <string>
#include <vector>

// Picks the measurements through the browse exports (checked against what the database
// lists first) and appends them to items in the order of picks. Returns 0, or the exit
// status: kExitUsage for a pick that is not listed (with the nearest names), the
// reporter's status for a browse that failed (kExitCannotConnect when it could not log
// on). Texts go to standard error, led by the verb.
int PickItems(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
              const std::vector<std::string> &picks, const std::string &logon,
              const FailureReporter &reporter, std::vector<watch::WatchItem> &items);

// The picks "OBJECT/COUNTER/INSTANCE" of every counter of the object for each of its
// instances, as the database lists them. Returns 0, or the exit status as PickItems does;
// kExitFailed when the database lists no such object or it has no counter or instance.
int PicksOfObject(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                  const std::string &object, const std::string &logon,
                  const FailureReporter &reporter, std::vector<std::string> &picks);
