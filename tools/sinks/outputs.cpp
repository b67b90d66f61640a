// The sinks of a watch run, and standard output lost on a failed write.
#include "tools/sinks/outputs.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace watch {

void Outputs::AddFile(std::unique_ptr<Sink> sink) { files_.push_back(std::move(sink)); }

void Outputs::SetStandardOutput(std::unique_ptr<Sink> sink, TableView *view) {
    standard_ = std::move(sink);
    view_ = view;
}

void Outputs::Take(const std::vector<Sample> &samples, const std::vector<Cycle> &complete) {
    for (const auto &file : files_)
        file->Take(samples);
    if (!lost_.empty())
        return; // what standard output lost is in the files and the summary
    errno = 0;
    if (standard_) {
        standard_->Take(samples);
        for (const Cycle &cycle : complete)
            standard_->TakeCycle(cycle);
    }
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
