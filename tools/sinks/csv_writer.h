// Samples as CSV, to a file (--csv FILE) or to standard output (--format csv). The long
// layout has one line per sample: time,measurement,kind,value,error. The wide layout
// (--wide) has one line per sampling cycle (the cycles CycleTracker numbers the samples
// with): time and one column per measurement. Times are
// ISO-8601 with milliseconds and the UTC offset; values are the shortest text that reads
// back as the same number; a failed sample has an empty value (in the long layout its
// error in the error column). Texts are written as well-formed UTF-8.
#pragma once

#include "tools/run/sample_log.h"
#include "tools/sinks/sink.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace watch {

enum class CsvLayout { Long, Wide };

class CsvWriter : public Sink {
public:
    // Creates or empties the file at path; ok() is false when it cannot be written.
    CsvWriter(const std::string &path, std::vector<std::string> names,
              CsvLayout layout = CsvLayout::Long);
    // Writes to a stream the caller keeps open (standard output).
    CsvWriter(std::FILE *out, std::vector<std::string> names, CsvLayout layout = CsvLayout::Long);
    ~CsvWriter() override;
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // False when the file could not be opened or a write failed.
    bool ok() const;
    void Write(const std::vector<Sample> &samples);
    // Writes the wide layout's last, unfinished cycle and flushes; also done by the
    // destructor. Samples written after it start a new line.
    void Finish();

    // As a sink of the run: each pass is written, a completed cycle ends its row in the
    // wide layout, the run's end finishes the file.
    void Take(const std::vector<Sample> &samples) override { Write(samples); }
    void TakeCycle(const Cycle &cycle) override;
    std::string End(const RunEnd &) override {
        Finish();
        return {};
    }

private:
    void WriteHeader();
    void AddToWideRow(const Sample &sample);
    void WriteWideRow();

    std::FILE *out_ = nullptr;
    bool owned_ = false;
    std::vector<std::string> names_;
    CsvLayout layout_;
    // The wide layout's cycle being gathered: its first sample's time and each column.
    struct Cell {
        bool present = false;
        std::optional<double> value; // empty when the sample failed
    };
    std::vector<Cell> row_;
    double rowTime_ = 0;
    size_t rowCycle_ = 0; // the cycle of the row's samples (0: not numbered)
    size_t rowCells_ = 0;
};

// A field quoted as CSV needs it: in double quotes when it holds a comma, a quote or a
// line break, with its quotes doubled; ill-formed UTF-8 bytes become U+FFFD.
std::string CsvField(const std::string &text);

// The long layout's line of one sample, without its line break.
std::string CsvLongLine(const std::string &name, const Sample &sample);

} // namespace watch
