// The sinks of a watch run, and standard output lost on a failed write.
#include "tools/sinks/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace watch {

void Outputs::AddFile(std::unique_ptr<Sink> sink) { files_.push_back(std::move(sink)); }

void Outputs::SetStandardOutput(std::unique_ptr<Sink> sink, TableView *view) {
    standard_ = std::move(sink);
    view_ = view;
}

namespace {

// Hands the sink the samples and the completed cycles in time order: each cycle right
// after its own samples and before those of the cycles after it. The samples come in
// arrival order, so their cycle numbers never go down.
void HandInOrder(Sink &sink, const std::vector<Sample> &samples,
                 const std::vector<Cycle> &complete) {
    if (complete.empty()) {
        sink.Take(samples); // every pass reaches the sink, also one without a sample
        return;
    }
    auto next = samples.begin();
    for (const Cycle &cycle : complete) {
        const auto end = std::find_if(next, samples.end(), [&cycle](const Sample &sample) {
            return sample.cycle > cycle.number;
        });
        if (end != next)
            sink.Take(std::vector<Sample>(next, end));
        sink.TakeCycle(cycle);
        next = end;
    }
    if (next != samples.end())
        sink.Take(std::vector<Sample>(next, samples.end()));
}

} // namespace

void Outputs::Take(const std::vector<Sample> &samples, const std::vector<Cycle> &complete) {
    for (const auto &file : files_)
        HandInOrder(*file, samples, complete);
    if (!lost_.empty())
        return; // what standard output lost is in the files and the summary
    errno = 0;
    if (standard_)
        HandInOrder(*standard_, samples, complete);
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        lost_ = errno != 0 ? std::strerror(errno) : "a write failed";
}

void Outputs::Notice(const std::string &line) const {
    if (view_)
        view_->PrintAbove(stderr, line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void Outputs::End(const RunEnd &end) {
    if (standard_ && lost_.empty()) {
        lost_ = standard_->End(end);
        if (!lost_.empty())
            std::fprintf(stderr, "watch: cannot write standard output (%s)\n", lost_.c_str());
    }
    for (const auto &file : files_)
        file->End(end);
}

} // namespace watch
