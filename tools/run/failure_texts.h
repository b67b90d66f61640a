// The distinct texts of one measurement's failed samples, counted as they arrive, for the
// report's "Failed samples" table. Bounded: the first kKeptTexts distinct texts are
// counted one by one; failed samples with a text first seen after those are counted
// together, so that a text that changes with every failure (a time or a number in it)
// cannot make the host hold every one of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace watch {

class FailureTexts {
public:
    static constexpr size_t kKeptTexts = 16;

    struct Text {
        std::string text;
        size_t count = 0;
        double first = 0; // the earliest time of a failed sample with this text
    };

    void Add(const std::string &text, double time);

    // The kept texts, most frequent first; equal counts in the texts' byte order.
    std::vector<Text> MostFrequentFirst() const;
    // Failed samples whose text was not among the kept ones.
    size_t otherSamples() const { return otherSamples_; }
    bool empty() const { return texts_.empty(); }

private:
    std::vector<Text> texts_; // in the order first seen
    size_t otherSamples_ = 0;
};

} // namespace watch
