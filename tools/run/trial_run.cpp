#include "tools/run/trial_run.h"

namespace watch {

namespace {
constexpr long kStopCheckMs = 100;
} // namespace

TrialRun::TrialRun(host::MonitorLibrary &library, std::vector<WatchItem> items,
                   std::unique_ptr<StatementCheck> check)
    : check_(std::move(check)), thread_([this, &library, items = std::move(items)] {
          for (size_t i = 0; i < items.size() && !failure_ && !stopped_; ++i) {
              std::string failure = Try(library, items[i]);
              if (!failure.empty() && !stopped_)
                  failure_ = ActivationFailure{i, std::move(failure)};
          }
          if (check_)
              check_->End();
      }) {}

// The statement's test first: a statement that gives no number must not reach the
// monitor, which would read one off whatever its first value is.
std::string TrialRun::Try(host::MonitorLibrary &library, const WatchItem &item) {
    if (check_) {
        std::string refusal = check_->Check(item.name, item.valueString);
        if (!refusal.empty() || stopped_)
            return refusal;
    }
    return TryOnce(library, item);
}

std::optional<ActivationFailure> TrialRun::Wait(const std::function<bool()> &stop) {
    while (!thread_.waitForExit(kStopCheckMs)) {
        if (stop()) {
            stopped_ = true;
            if (check_)
                check_->Cancel();
            return std::nullopt;
        }
    }
    return failure_;
}

} // namespace watch
