// The exposition of a watch run's last samples, written at its end.
#include "tools/sinks/exposition_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace watch {

ExpositionWriter::ExpositionWriter(std::FILE *out, std::vector<metrics::Series> series,
                                   metrics::ExpositionFormat format)
    : out_(out), series_(std::move(series)), states_(series_.size()), format_(format) {}

void ExpositionWriter::Take(const std::vector<Sample> &samples) {
    // Each sample updates the state at its measurement index; states_ has one entry per series, so
    // indexes must stay below the series count.
    for (const Sample &sample : samples)
        metrics::Fold(states_[sample.measurement], sample);
}

std::string ExpositionWriter::End(const RunEnd &) {
    // errno is cleared so that a non-zero value afterwards comes from this write or flush;
    // otherwise a fixed text is returned.
    errno = 0;
    std::fputs(metrics::Exposition(series_, states_, format_).c_str(), out_);
    if (std::fflush(out_) != 0 || std::ferror(out_))
        return errno != 0 ? std::strerror(errno) : "a write failed";
    return {};
}

} // namespace watch
