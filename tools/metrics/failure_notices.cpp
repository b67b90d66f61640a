/*
 * Keeps, per measurement, whether its last sample read or failed, and turns each sample into at
 * most one line: Note swaps in the new state under the mutex and builds the text after releasing
 * it, from names and shown, which never change.
 */
#include "tools/metrics/failure_notices.h"

namespace metrics {

FailureNotices::FailureNotices(std::vector<std::string> names,
                               std::function<std::string(const std::string &)> shown)
    : names_(std::move(names)), shown_(std::move(shown)), states_(names_.size(), State::None) {}

std::string FailureNotices::Note(const watch::Sample &sample) {
    // An index past the names gets no line and changes no state.
    if (sample.measurement >= names_.size())
        return "";
    State before;
    {
        std::lock_guard guard(mutex_);
        State &state = states_[sample.measurement];
        before = state;
        state = sample.failed ? State::Failing : State::Reading;
    }
    const std::string &name = names_[sample.measurement];
    if (sample.failed && before != State::Failing)
        return name + " cannot be read: " + (shown_ ? shown_(sample.error) : sample.error);
    if (!sample.failed && before == State::Failing)
        return name + " reads again";
    return "";
}

} // namespace metrics
