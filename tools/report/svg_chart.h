// --chart FILE.svg: a heading with the run's server, start and end, then one panel per
// measurement: its good samples as a line on a value axis that takes in zero and whose
// labels carry the unit ("MiB/s"), over a time axis of seconds since the run's start (as
// a load generator's progress lines count them) with the clock time under each tick, and
// the failed samples marked on the time axis. Plain SVG written by hand. A long run's
// samples come thinned (ChartSeries): a sample's pauseBefore breaks the line as a pause in
// the times does.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/sample_log.h"
#include "tools/text/units.h"

#include <string>
#include <vector>

namespace watch {

// A pause between two samples of a measurement longer than this many usual intervals
// breaks the chart's line: one missed cycle is drawn through, an outage is not.
inline constexpr double kPauseIntervals = 2.2;

// How the chart finds the pauses that break a line: in the samples' times (more than
// kPauseIntervals of their usual interval apart; a sample's pauseBefore counts too), or
// only where a sample's pauseBefore marks one, as ChartSeries marks them: the points of a
// thinned series are unevenly spaced, and their times would show pauses that were none.
enum class Pauses { InTimes, Marked };

// What the samples of one measurement measure.
struct SeriesUnit {
    Unit unit = Unit::Count;
    bool perSecond = false;
};

// The unit of a measurement: read off its name, a rate when one of its good samples was a
// rate (rateSamples) or its name says "per second".
SeriesUnit SeriesUnitOf(const std::string &name, bool rateSamples);
// The same with rateSamples read off the samples of measurement `index`.
SeriesUnit SeriesUnitOf(const std::string &name, const std::vector<Sample> &samples, size_t index);

// The unit in words: "per second", "bytes", "bytes per second", "ms"; "" for a count.
std::string UnitPhrase(SeriesUnit unit);

// The name with the unit words that it does not already hold, in parentheses: "commits"
// as a rate is "commits (per second)", "user commits (V$SYSSTAT 1/db) per second" stays as
// it is, and "redo size per second" gets "(bytes)".
std::string TitleWithUnit(const std::string &name, SeriesUnit unit);

// A value axis's tick label with its unit: "1.5 MiB/s", "250 ms", "12k/s", "40M" (a count);
// zero is "0".
std::string AxisLabel(double value, double step, SeriesUnit unit);

// What the chart's heading says of its run: the server (no password) and when the run
// began and ended (seconds since the epoch). The elapsed seconds count from start; with
// no start (0), from the first sample, and the heading gives the samples' times.
struct ChartRun {
    std::string server;
    double start = 0, end = 0;
};
ChartRun ChartRunOf(const RunDetails &run);

// The <svg> element of the chart, for a page that holds it inline.
std::string SvgChartElement(const std::vector<std::string> &names, const std::vector<Sample> &samples,
                            Pauses pauses = Pauses::InTimes, const ChartRun &run = {});

// The chart as an SVG document.
std::string SvgChart(const std::vector<std::string> &names, const std::vector<Sample> &samples,
                     Pauses pauses = Pauses::InTimes, const ChartRun &run = {});

// Writes the chart to path; false when the file cannot be written.
bool WriteSvgChart(const std::string &path, const std::vector<std::string> &names,
                   const std::vector<Sample> &samples, Pauses pauses = Pauses::InTimes,
                   const ChartRun &run = {});

} // namespace watch
