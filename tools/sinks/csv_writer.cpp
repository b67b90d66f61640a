/*
 * Writes samples as CSV in a long or a wide layout. The constructor writes the header at once.
 * Write either prints one line per sample (long) or gathers samples into row_ through AddToWideRow
 * (wide), which emits the row through WriteWideRow when the cycle changes, a column repeats or
 * every column is filled. TakeCycle, Finish and the destructor write out a partly gathered row so
 * its values are not lost.
 */
#include "tools/sinks/csv_writer.h"

#include "tools/text/text_width.h"
#include "tools/text/value_format.h"

namespace watch {

std::string CsvField(const std::string &text) {
    std::string valid = ValidUtf8(text);
    // Fields without commas, quotes or line breaks are written bare after the UTF-8 repair; a"b
    // becomes "a""b" with quotes around it.
    if (valid.find_first_of(",\"\r\n") == std::string::npos)
        return valid;
    std::string quoted = "\"";
    for (char c : valid) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLongLine(const std::string &name, const Sample &sample) {
    // A failed sample, or a value ExactNumber gives no text for, leaves the value column empty.
    const std::string value = sample.failed ? "" : ExactNumber(sample.value).value_or("");
    return IsoTime(sample.time) + ',' + CsvField(name) + ',' + (sample.isRate ? "rate" : "value") +
           ',' + value + ',' + CsvField(sample.error);
}

CsvWriter::CsvWriter(const std::string &path, std::vector<std::string> names, CsvLayout layout)
    : out_(std::fopen(path.c_str(), "w")), owned_(true), names_(std::move(names)),
      layout_(layout), row_(names_.size()) {
    WriteHeader();
}

CsvWriter::CsvWriter(std::FILE *out, std::vector<std::string> names, CsvLayout layout)
    : out_(out), names_(std::move(names)), layout_(layout), row_(names_.size()) {
    WriteHeader();
}

CsvWriter::~CsvWriter() {
    Finish();
    // Only a file opened here is closed; a stream passed in stays open for its caller.
    if (owned_ && out_ != nullptr)
        std::fclose(out_);
}

bool CsvWriter::ok() const { return out_ != nullptr && std::ferror(out_) == 0; }

void CsvWriter::WriteHeader() {
    if (out_ == nullptr)
        return;
    std::string header;
    if (layout_ == CsvLayout::Long) {
        header = "time,measurement,kind,value,error";
    } else {
        header = "time";
        for (const std::string &name : names_)
            header += ',' + CsvField(name);
    }
    std::fprintf(out_, "%s\n", header.c_str());
    std::fflush(out_);
}

void CsvWriter::Write(const std::vector<Sample> &samples) {
    if (out_ == nullptr)
        return;
    for (const Sample &sample : samples) {
        // Samples with an unknown measurement index are skipped, so names_ and row_ are never
        // indexed out of range.
        if (sample.measurement >= names_.size())
            continue;
        if (layout_ == CsvLayout::Long) {
            std::fprintf(out_, "%s\n", CsvLongLine(names_[sample.measurement], sample).c_str());
            continue;
        }
        AddToWideRow(sample);
    }
    std::fflush(out_);
}

void CsvWriter::AddToWideRow(const Sample &sample) {
    // A sample of a later cycle begins the next row: each value stays in the row of the
    // cycle that read it, whatever the order of the columns. Samples not numbered by cycle
    // begin it when their measurement comes again.
    Cell &cell = row_[sample.measurement];
    // Example: with the row gathering cycle 3, a sample of cycle 4 ends that row first. For
    // unnumbered samples (cycle 0) a second sample of a column already present starts the next
    // row.
    const bool nextCycle = sample.cycle > 0 ? sample.cycle != rowCycle_ : cell.present;
    // A present cell also ends the row for numbered samples, so a column repeated within one cycle
    // never overwrites its earlier value.
    if (rowCells_ > 0 && (nextCycle || cell.present))
        WriteWideRow();
    // The row takes its time and cycle from its first sample.
    if (rowCells_ == 0) {
        rowTime_ = sample.time;
        rowCycle_ = sample.cycle;
    }
    row_[sample.measurement].present = true;
    if (!sample.failed)
        row_[sample.measurement].value = sample.value;
    ++rowCells_;
    // rowCells_ equals the number of present cells, since a repeat writes the row first, so
    // reaching the column count means the row is complete.
    if (rowCells_ == row_.size())
        WriteWideRow();
}

void CsvWriter::TakeCycle(const Cycle &cycle) {
    // Only a row of the completed cycle is written here; a row of a later cycle keeps gathering.
    if (layout_ == CsvLayout::Wide && out_ != nullptr && rowCells_ > 0 &&
        rowCycle_ == cycle.number) {
        WriteWideRow();
        std::fflush(out_);
    }
}

void CsvWriter::WriteWideRow() {
    if (rowCells_ == 0)
        return;
    std::string line = IsoTime(rowTime_);
    for (Cell &cell : row_) {
        line += ',';
        // A failed sample's cell has no value and leaves an empty field; each cell is reset for
        // the next row.
        if (cell.value)
            line += ExactNumber(*cell.value).value_or("");
        cell = Cell{};
    }
    std::fprintf(out_, "%s\n", line.c_str());
    rowCells_ = 0;
}

void CsvWriter::Finish() {
    if (out_ == nullptr)
        return;
    WriteWideRow();
    std::fflush(out_);
}

} // namespace watch
