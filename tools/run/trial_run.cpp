#include "tools/run/trial_run.h"

namespace watch {

namespace {
constexpr long kStopCheckMs = 100;
} // namespace

TrialRun::TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items)
    : thread_([this, &library, items = std::move(items)] {
          for (size_t i = 0; i < items.size() && !failure_; ++i) {
              std::string failure = TryOnce(library, items[i]);
              if (!failure.empty())
                  failure_ = ActivationFailure{i, std::move(failure)};
          }
      }) {}

std::optional<ActivationFailure> TrialRun::Wait(const std::function<bool()> &stop) {
    while (!thread_.waitForExit(kStopCheckMs)) {
        if (stop())
            return std::nullopt;
    }
    return failure_;
}

} // namespace watch
