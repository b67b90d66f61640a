/*
 * Counts failure texts by a linear search over at most kKeptTexts entries. MostFrequentFirst sorts
 * a copy, so the first-seen order is kept.
 */
#include "tools/run/failure_texts.h"

#include <algorithm>

namespace watch {

void FailureTexts::Add(const std::string &text, double time) {
    const auto found = std::find_if(texts_.begin(), texts_.end(),
                                    [&text](const Text &t) { return t.text == text; });
    if (found != texts_.end()) {
        // Times may arrive out of order, so the earliest time is kept rather than the first one
        // added.
        found->first = std::min(found->first, time);
        ++found->count;
    } else if (texts_.size() < kKeptTexts) {
        texts_.push_back({text, 1, time});
    } else {
        ++otherSamples_;
    }
}

std::vector<FailureTexts::Text> FailureTexts::MostFrequentFirst() const {
    std::vector<Text> ordered = texts_;
    std::sort(ordered.begin(), ordered.end(), [](const Text &a, const Text &b) {
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    });
    return ordered;
}

} // namespace watch
