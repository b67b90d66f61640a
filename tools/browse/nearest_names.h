// The names a person probably meant when a name they typed is not known: the closest
// known names by edit distance, ignoring case.
#pragma once

#include <string>
#include <vector>

namespace browse {

// Levenshtein distance between a and b with ASCII letters compared without case.
size_t EditDistance(const std::string &a, const std::string &b);

// Up to `most` of known, nearest first (ties keep the order of known). A name equal to
// wanted but for case is the only answer; otherwise only names within a distance of a third
// of wanted's length (at least 2) are offered, so that unrelated names are not.
std::vector<std::string> NearestNames(const std::string &wanted,
                                      const std::vector<std::string> &known, size_t most = 3);

// "did you mean "A" or "B"?" for a non-empty list of names, else "".
std::string DidYouMean(const std::vector<std::string> &names);

} // namespace browse
