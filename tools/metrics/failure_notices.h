// What serve says on standard error of its measurements' failures as they come and go: a
// line when a measurement's samples begin to fail, with the text, and a line when it reads
// again; nothing while it goes on failing or reading, so that a statistic that fails in
// every cycle costs one line, not one per cycle. Thread safe: the monitor's sampling
// thread notes its samples.
#pragma once

#include "tools/run/sample_log.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace metrics {

class FailureNotices {
public:
    // names[i]: the name of measurement i; shown: a monitor's text as it is to be shown.
    FailureNotices(std::vector<std::string> names,
                   std::function<std::string(const std::string &)> shown);

    // The line the sample calls for, "" when none: "NAME cannot be read: TEXT" for a
    // failed sample after none or after good ones, "NAME reads again" for a good sample
    // after failed ones.
    std::string Note(const watch::Sample &sample);

private:
    enum class State { None, Reading, Failing };
    const std::vector<std::string> names_;
    const std::function<std::string(const std::string &)> shown_;
    std::mutex mutex_;
    std::vector<State> states_;
};

} // namespace metrics
