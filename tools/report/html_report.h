// --report FILE.html: one self-contained page that a person attaches to a load-test report:
// the run's details (dbgauge's version and the command line with its passwords hidden
// among them), a summary per measurement with its percentiles, the outages of each
// measurement that failed, the texts of the failed samples and the chart inline. Well-formed XHTML-compatible HTML5 (an XML parser reads it too), with no
// external resource. Made from the running summary and the chart's (thinned) samples, so
// a run of any length needs none of its samples kept.
#pragma once

#include "tools/run/run_details.h"
#include "tools/run/running_summary.h"
#include "tools/run/sample_log.h"

#include <string>
#include <vector>

namespace watch {

// The page of a run whose measurements are run.names (measurement i of the summary and
// of the chart's samples is run.names[i]). The chart's samples come from ChartSeries,
// which marks their pauses (Pauses::Marked).
std::string HtmlReport(const RunDetails &run, const RunningSummary &summary,
                       const std::vector<Sample> &chartSamples);

// Writes the page to path; false when the file cannot be written.
bool WriteHtmlReport(const std::string &path, const RunDetails &run,
                     const RunningSummary &summary, const std::vector<Sample> &chartSamples);

} // namespace watch
