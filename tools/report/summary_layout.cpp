// The summary's columns and name width for a width to fit.
#include "tools/report/summary_layout.h"

#include <algorithm>
#include <string_view>

namespace watch {

namespace {

constexpr std::string_view kNameHeading = "MEASUREMENT";
constexpr size_t kMinNameWidth = 20; // below this a column gives way

// The columns that give way, the least important first.
constexpr SummaryColumn kGiveWay[] = {SummaryColumn::Change, SummaryColumn::Min,
                                      SummaryColumn::P50, SummaryColumn::Samples,
                                      SummaryColumn::P99};

} // namespace

// The headings are indexed by the column's enum value, so their order must match SummaryColumn's.
const char *SummaryHeading(SummaryColumn column) {
    static const char *const kHeadings[kSummaryColumns] = {
        "SAMPLES", "ERRORS", "MIN", "MEAN", "P50", "P95", "P99", "MAX", "CHANGE"};
    return kHeadings[static_cast<size_t>(column)];
}

size_t SummaryLayout::lineWidth() const {
    size_t width = nameWidth;
    for (const Shown &shown : columns)
        width += kSummaryGap + shown.width;
    return width;
}

SummaryLayout LayoutSummary(size_t longestName, const std::array<size_t, kSummaryColumns> &widths,
                            std::optional<size_t> limit) {
    // Whole names are never narrower than the "MEASUREMENT" heading.
    const size_t wholeNames = std::max(longestName, kNameHeading.size());
    std::array<bool, kSummaryColumns> shown{};
    shown.fill(true);
    // Each shown figure column costs its width plus the gap before it; hidden columns cost
    // nothing.
    auto figures = [&] {
        size_t total = 0;
        for (size_t c = 0; c < kSummaryColumns; ++c)
            total += shown[c] ? kSummaryGap + widths[c] : 0;
        return total;
    };
    // The name column asks for its longest name's width, but never less than 1 and never more than
    // 20. A longest name of 8 asks for 8; one of 35 asks for 20.
    const size_t leastName = std::clamp<size_t>(longestName, 1, kMinNameWidth);
    // Columns are hidden in kGiveWay order until the figures plus that name width fit the limit.
    // After all five are hidden, the rest stay even if the line is still too wide.
    for (SummaryColumn column : kGiveWay) {
        if (!limit || *limit >= figures() + leastName)
            break;
        shown[static_cast<size_t>(column)] = false;
    }
    SummaryLayout layout;
    // The names get whatever width the kept figures leave, or 0 when the figures alone exceed the
    // limit. The max below then raises a width of 0 to 1.
    const size_t room = limit ? (*limit > figures() ? *limit - figures() : 0) : wholeNames;
    layout.nameWidth = std::max<size_t>(1, std::min(wholeNames, room));
    for (size_t c = 0; c < kSummaryColumns; ++c) {
        if (shown[c])
            layout.columns.push_back({static_cast<SummaryColumn>(c), widths[c]});
    }
    return layout;
}

} // namespace watch
