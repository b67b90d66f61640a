/*
 * Suggests known names close to a mistyped one: EditDistance measures a case-insensitive edit
 * distance, NearestNames keeps the known names within a limit set by the wanted name's length, and
 * DidYouMean puts them into one sentence.
 */
#include "tools/browse/nearest_names.h"

#include <algorithm>
#include <cctype>

namespace browse {

namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

} // namespace

size_t EditDistance(const std::string &a, const std::string &b) {
    // One row of the distance table at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's value at j-1 and above its value at j, so one row
        // serves for the whole table; "cpu" against "CPUs" ends at 1.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t substitution = diagonal + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> NearestNames(const std::string &wanted,
                                      const std::vector<std::string> &known, size_t most) {
    // A name may differ by up to a third of the wanted length but never fewer than 2 edits: 6
    // characters allow 2, 12 allow 4.
    const size_t limit = std::max<size_t>(2, wanted.size() / 3);
    std::vector<std::pair<size_t, size_t>> near; // distance, position in known
    for (size_t i = 0; i < known.size(); ++i) {
        const size_t distance = EditDistance(wanted, known[i]);
        // A name equal but for case is returned alone at once, whatever follows it in known.
        if (distance == 0)
            return {known[i]};
        if (distance <= limit)
            near.emplace_back(distance, i);
    }
    // stable_sort keeps known's order among equal distances; repeated names are then dropped and
    // at most most names kept.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (size_t k = 0; k < near.size() && names.size() < most; ++k) {
        const std::string &name = known[near[k].second];
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

std::string DidYouMean(const std::vector<std::string> &names) {
    if (names.empty())
        return "";
    std::string text = "did you mean ";
    for (size_t i = 0; i < names.size(); ++i) {
        // Three names read: did you mean "a", "b" or "c"?
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += "\"" + names[i] + "\"";
    }
    return text + "?";
}

} // namespace browse
