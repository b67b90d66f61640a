// Which statistics the server gives, learnt by reading each once through the monitor as
// watch and serve read them: picked by name through the browse exports, activated, and
// sampled together by one cycle of the monitor's own (tools/run/one_cycle.h). For check,
// which reports them, and browse, which marks them.
#pragma once

#include "tools/browse/session.h"
#include "tools/host/library.h"
#include "tools/logon/logon_options.h"
#include "tools/run/statistics_report.h"

#include <string>
#include <vector>

// Reads the statistics that picks name ("V$SYSSTAT/COUNTER/INSTANCE", as browsing lists
// them) once, in one cycle, and appends those that gave no value to unread: the counter's
// name and the text the reporter shows (the server's words, passwords hidden). Returns 0,
// or the exit status when they could not be picked (PickItems; the texts printed on
// standard error, led by the verb). Needs InitMonitor with browse::HostCallback and work.
int ReadStatistics(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                   const std::vector<std::string> &picks, const std::string &logon,
                   const FailureReporter &reporter,
                   std::vector<watch::UnreadStatistic> &unread);

// The same for every statistic of V$SYSSTAT (browse::kServerObject) that the database
// lists; listed is set to how many there are.
int ReadEveryStatistic(const char *verb, host::MonitorLibrary &library, browse::BrowseWork &work,
                       const std::string &logon, const FailureReporter &reporter,
                       size_t &listed, std::vector<watch::UnreadStatistic> &unread);
