// The sinks of a watch run and what becomes of standard output. Files (--csv) take every
// sample. Standard output carries one sink (the live view, CSV, JSON lines or the
// exposition); a write to it that fails (its reader went away, the disk is full) is kept
// as the reason, and from then on standard output gets nothing more while the files still
// get everything. The texts for a person go to standard output only beside the live view.
#pragma once

#include "tools/run/run_details.h"
#include "tools/sinks/sink.h"
#include "tools/sinks/table_view.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace watch {

class Outputs {
public:
    // standard: the stream the run's standard output is (stdout but in tests).
    explicit Outputs(std::FILE *standard = stdout) : stream_(standard) {}

    void AddFile(std::unique_ptr<Sink> sink);
    // The sink on standard output; view: it is the live view (texts for a person go there).
    // Its stream is the one given to the constructor.
    void SetStandardOutput(std::unique_ptr<Sink> sink, TableView *view = nullptr);

    // One pass: the samples and the completed cycles to every sink, each cycle right after
    // its own samples; standard output flushed and checked.
    void Take(const std::vector<Sample> &samples, const std::vector<Cycle> &complete);
    // A line for the person watching, on standard error, above the live view if there is one.
    void Notice(const std::string &line) const;
    // The run's end to every sink: standard output's first, unless it was lost.
    void End(const RunEnd &end);

    // The live view while standard output holds it; nullptr otherwise.
    TableView *view() const { return view_; }
    // Why standard output was lost; "" while it was not.
    const std::string &lost() const { return lost_; }
    // Where the texts for a person go: standard output beside the live view, else
    // standard error.
    std::FILE *ForPerson() const { return view_ && lost_.empty() ? stream_ : stderr; }

private:
    std::FILE *stream_;
    std::vector<std::unique_ptr<Sink>> files_;
    std::unique_ptr<Sink> standard_;
    TableView *view_ = nullptr;
    std::string lost_;
};

} // namespace watch
