#include "tools/report/chart_series.h"

#include "tools/report/svg_chart.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace watch {

namespace {

using Point = ChartSeries::Point;

// The samples of a group that may stand for it, and which of them must.
struct Candidates {
    const Point *failed = nullptr;
    const std::string *failedText = nullptr;
    const Point *high = nullptr, *low = nullptr;
    bool highIsLow = false;
    bool keepHigh = false, keepLow = false; // they hold the measurement's extremes
};

// What stands for a group: one to three points in time order.
struct Kept {
    std::array<Point, 3> points;
    std::array<const std::string *, 3> texts{};
    size_t count = 0;

    void Add(const Point &point, const std::string *text = nullptr) {
        texts[count] = text;
        points[count++] = point;
    }
};

Kept Keep(const Candidates &c, std::optional<double> previous) {
    Kept kept;
    if (c.failed != nullptr)
        kept.Add(*c.failed, c.failedText);
    if (c.keepHigh)
        kept.Add(*c.high);
    if (c.keepLow && !(c.keepHigh && c.highIsLow))
        kept.Add(*c.low);
    if (kept.count == 0 && c.high != nullptr) {
        const bool lowFurther = previous && !c.highIsLow &&
                                std::fabs(c.low->value - *previous) >
                                    std::fabs(c.high->value - *previous);
        kept.Add(lowFurther ? *c.low : *c.high);
    }
    for (size_t i = 1; i < kept.count; ++i) { // at most three: an insertion sort
        for (size_t j = i; j > 0 && kept.points[j].time < kept.points[j - 1].time; --j) {
            std::swap(kept.points[j], kept.points[j - 1]);
            std::swap(kept.texts[j], kept.texts[j - 1]);
        }
    }
    return kept;
}

// Marks the break before each kept point that has a pause of its group between it and
// the point before it (of the pauses, their first and last time are known: a break is
// marked wherever one of them may lie), and before the first when `carried` (a pause
// after the last point so far). Sets `carried` when a pause comes after the last kept
// point.
void MarkPauses(Kept &kept, const ChartSeries::PauseTimes &pauses, bool &carried) {
    for (size_t i = 0; i < kept.count; ++i) {
        Point &point = kept.points[i];
        const bool before = pauses.first && *pauses.first <= point.time &&
                            (i == 0 || *pauses.last > kept.points[i - 1].time);
        const bool mark = before || (i == 0 && carried);
        point.flags = static_cast<uint8_t>((point.flags & ~ChartSeries::kPause) |
                                           (mark ? ChartSeries::kPause : 0));
    }
    if (kept.count > 0)
        carried = pauses.last && *pauses.last > kept.points[kept.count - 1].time;
}

bool Good(const Point &point) { return (point.flags & ChartSeries::kFailed) == 0; }

// a > b, where a value that is not a number is below every other.
bool Above(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a > b); }

// Appends what stands for a group to points, its failed texts to texts (a text equal to
// the last one is shared), and moves `previous` to the last good point's value.
void Append(const Kept &kept, std::vector<Point> &points, size_t &size,
            std::vector<std::string> &texts, std::optional<double> &previous) {
    for (size_t i = 0; i < kept.count; ++i) {
        Point point = kept.points[i];
        if (Good(point)) {
            previous = point.value;
        } else {
            if (texts.empty() || texts.back() != *kept.texts[i])
                texts.push_back(*kept.texts[i]);
            point.text = static_cast<uint32_t>(texts.size() - 1);
        }
        if (size < points.size())
            points[size] = point;
        else
            points.push_back(point);
        ++size;
    }
}

// The first good point holding `value`; none when no point does.
std::optional<size_t> FirstHolding(const std::vector<Point> &points, std::optional<double> value) {
    if (!value)
        return std::nullopt;
    for (size_t i = 0; i < points.size(); ++i)
        if (Good(points[i]) && points[i].value == *value)
            return i;
    return std::nullopt;
}

} // namespace

ChartSeries::ChartSeries(size_t measurements, double interval, size_t mostPoints)
    : series_(measurements), interval_(interval), mostPoints_(std::max<size_t>(mostPoints, 16)) {}

void ChartSeries::Add(const std::vector<Sample> &samples) {
    for (const Sample &sample : samples) {
        if (sample.measurement < series_.size())
            Take(series_[sample.measurement], sample);
    }
}

void ChartSeries::Take(Series &series, const Sample &sample) const {
    Group &group = series.pending;
    if (series.lastTime && interval_ > 0 &&
        sample.time - *series.lastTime > kPauseIntervals * interval_)
        group.pauses.Add(sample.time);
    series.lastTime = sample.time;
    Point point;
    point.time = sample.time;
    point.value = sample.value;
    point.flags = static_cast<uint8_t>((sample.failed ? kFailed : 0) | (sample.isRate ? kRate : 0));
    if (sample.failed) {
        if (!group.failed) {
            group.failed = point;
            group.failedText = sample.error;
        }
    } else {
        const bool higher = !group.high || Above(sample.value, group.high->value);
        const bool lower = !group.low || Above(group.low->value, sample.value);
        if (higher)
            group.high = point;
        if (lower)
            group.low = point;
        if (higher || lower)
            group.highIsLow = higher && lower;
    }
    if (++group.count >= series.stride)
        Close(series);
}

void ChartSeries::Close(Series &series) const {
    Group &group = series.pending;
    if (group.count == 0)
        return;
    Candidates c;
    c.failed = group.failed ? &*group.failed : nullptr;
    c.failedText = &group.failedText;
    c.high = group.high ? &*group.high : nullptr;
    c.low = group.low ? &*group.low : nullptr;
    c.highIsLow = group.highIsLow;
    c.keepHigh = c.high != nullptr && !std::isnan(c.high->value) &&
                 (!series.highest || c.high->value > *series.highest);
    c.keepLow = c.low != nullptr && !std::isnan(c.low->value) &&
                (!series.lowest || c.low->value < *series.lowest);
    if (c.keepHigh)
        series.highest = c.high->value;
    if (c.keepLow)
        series.lowest = c.low->value;
    Kept kept = Keep(c, series.previous);
    if (series.points.size() + kept.count > mostPoints_) {
        Thin(series); // which moves the previous point, and may leave a break to carry
        kept = Keep(c, series.previous);
    }
    MarkPauses(kept, group.pauses, series.pauseCarried);
    size_t size = series.points.size();
    Append(kept, series.points, size, series.texts, series.previous);
    group = Group();
}

void ChartSeries::Thin(Series &series) const {
    std::vector<Point> &points = series.points;
    const auto highest = FirstHolding(points, series.highest);
    const auto lowest = FirstHolding(points, series.lowest);
    std::vector<std::string> texts;
    std::optional<double> previous;
    bool carried = false;
    size_t size = 0; // points written so far: never past the pair being read
    for (size_t at = 0; at < points.size(); at += 2) {
        const size_t end = std::min(at + 2, points.size());
        std::array<Point, 2> pair{};
        Candidates c;
        PauseTimes pauses; // a marked point: a pause ended at its time
        for (size_t i = at; i < end; ++i) {
            Point &p = pair[i - at];
            p = points[i];
            if ((p.flags & kPause) != 0)
                pauses.Add(p.time);
            if (!Good(p)) {
                if (c.failed == nullptr) {
                    c.failed = &p;
                    c.failedText = &series.texts[p.text];
                }
                continue;
            }
            if (c.high == nullptr || Above(p.value, c.high->value))
                c.high = &p;
            if (c.low == nullptr || Above(c.low->value, p.value))
                c.low = &p;
        }
        // The points that hold the measurement's extremes stay, even beside a failed
        // sample or each other.
        if (highest && *highest >= at && *highest < end) {
            c.high = &pair[*highest - at];
            c.keepHigh = true;
        }
        if (lowest && *lowest >= at && *lowest < end) {
            c.low = &pair[*lowest - at];
            c.keepLow = true;
        }
        c.highIsLow = c.high == c.low;
        Kept kept = Keep(c, previous);
        MarkPauses(kept, pauses, carried);
        Append(kept, points, size, texts, previous);
    }
    points.resize(size);
    series.texts = std::move(texts);
    series.previous = previous;
    series.pauseCarried = series.pauseCarried || carried;
    series.stride *= 2;
}

std::vector<Sample> ChartSeries::Samples() const {
    std::vector<Sample> samples;
    for (size_t m = 0; m < series_.size(); ++m) {
        Series series = series_[m];
        Close(series);
        for (const Point &point : series.points) {
            Sample sample;
            sample.measurement = m;
            sample.time = point.time;
            sample.value = point.value;
            sample.isRate = (point.flags & kRate) != 0;
            sample.failed = !Good(point);
            sample.pauseBefore = (point.flags & kPause) != 0;
            if (sample.failed)
                sample.error = series.texts[point.text];
            samples.push_back(std::move(sample));
        }
    }
    return samples;
}

} // namespace watch
