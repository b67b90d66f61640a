// The samples a chart of the run is drawn from, bounded: at most mostPoints points per
// measurement however long the run. While a measurement has room every sample is a
// point; when it is full its points are thinned by half (neighbouring pairs merged into
// one) and later samples are taken at the doubled stride, each group of `stride`
// neighbouring samples becoming one point. A merged group keeps:
// - its first failed sample, when it has one (the chart's mark and line break);
// - its good sample that holds the measurement's highest value, and the one that holds
//   its lowest, so the run's extremes stay on the chart;
// - else, when no failed sample stands for it, the good sample of its highest or lowest
//   value whichever lies further from the previous point's value, so that peaks and
//   troughs stay visible;
// - a pause before one of its samples (more than kPauseIntervals intervals after the
//   previous one) as a line break (Sample::pauseBefore) before the first point that
//   follows the pause, in the group or after it; every pause is marked, so the chart is
//   drawn with Pauses::Marked.
// Fed by the host's main loop only.
#pragma once

#include "tools/run/sample_log.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace watch {

class ChartSeries {
public:
    static constexpr size_t kMostPoints = 2048;

    // interval: the seconds the samples of a measurement are meant to be apart (0: not
    // known, and no pause is marked). mostPoints: at least 16.
    ChartSeries(size_t measurements, double interval, size_t mostPoints = kMostPoints);

    // Takes samples in arrival order; those of a measurement beyond the watched ones are
    // left out.
    void Add(const std::vector<Sample> &samples);

    // The points of every measurement, measurement by measurement, each in arrival order,
    // the samples of a group not yet complete included.
    std::vector<Sample> Samples() const;

    // The samples a point of the measurement now stands for: 1 until it is first thinned.
    size_t Stride(size_t measurement) const { return series_.at(measurement).stride; }

    // A point as it is held: a sample without its measurement, its text by index.
    struct Point {
        double time = 0;
        double value = 0;
        uint32_t text = 0; // failed: index into the series' texts
        uint8_t flags = 0; // kFailed, kRate, kPause
    };
    static constexpr uint8_t kFailed = 1, kRate = 2, kPause = 4;

    // The pauses within a group, each by the time of the sample that ended it: the first
    // and the last.
    struct PauseTimes {
        std::optional<double> first, last;
        void Add(double time) {
            if (!first)
                first = time;
            last = time;
        }
    };

private:
    // The samples of the group not yet complete, as far as the points need them.
    struct Group {
        size_t count = 0;
        PauseTimes pauses;
        std::optional<Point> failed, high, low; // the first of equal highs and lows
        std::string failedText;
        bool highIsLow = false; // high and low are the same sample
    };
    struct Series {
        std::vector<Point> points;
        std::vector<std::string> texts; // of the failed points; neighbours share theirs
        size_t stride = 1;
        Group pending;
        std::optional<double> lastTime;               // of the latest sample
        std::optional<double> highest, lowest;        // of the good samples so far
        std::optional<double> previous;               // value of the last good point
        bool pauseCarried = false; // a pause came after the last point: break before the next
    };

    void Take(Series &series, const Sample &sample) const;
    void Close(Series &series) const; // the pending group becomes points
    void Thin(Series &series) const;

    std::vector<Series> series_;
    double interval_;
    size_t mostPoints_;
};

} // namespace watch
