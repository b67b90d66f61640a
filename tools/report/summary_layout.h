// The layout of the end-of-run summary: which of its columns are shown and how wide the
// measurement names are, so that no line is wider than a given width. The less important
// columns give way first (CHANGE, MIN, P50, SAMPLES, P99); MEASUREMENT, ERRORS, MEAN, P95
// and MAX stay. A name column narrower than its longest name shortens the names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace watch {

// The figure columns in the order they are shown, after MEASUREMENT.
enum class SummaryColumn { Samples, Errors, Min, Mean, P50, P95, P99, Max, Change };
constexpr size_t kSummaryColumns = 9;

// "SAMPLES", "ERRORS", "MIN", ... as the heading shows them.
const char *SummaryHeading(SummaryColumn column);

// Two spaces between columns.
constexpr size_t kSummaryGap = 2;

struct SummaryLayout {
    struct Shown {
        SummaryColumn column;
        size_t width;
    };
    size_t nameWidth = 0;
    std::vector<Shown> columns; // in the order shown
    // The columns a row takes: the names, and each column after its gap.
    size_t lineWidth() const;
};

// longestName: the columns of the longest name; widths: of each figure column's widest
// text, its heading included, in SummaryColumn's order; limit: the widest line allowed,
// none for no limit (every column, whole names). A name column keeps at least 20 columns
// (fewer when the names are shorter) while a column can still give way; when even the
// columns that stay leave no room for it, the names get what is left, at least one column.
SummaryLayout LayoutSummary(size_t longestName, const std::array<size_t, kSummaryColumns> &widths,
                            std::optional<size_t> limit);

} // namespace watch
