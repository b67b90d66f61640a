// The last phase of a watch run: the monitor terminated (which cancels the statement in
// flight, so a long statement cannot hold the end), the samples reported until then taken,
// every sink ended, the summary, the failures and the files of the run written. Gives the
// run's exit status.
#pragma once

#include "tools/run/loop.h"
#include "tools/run/plan.h"
#include "tools/run/start.h"

int FinishWatch(const WatchOptions &options, StartedRun &run, WatchLoop &loop);
