// The probe's shared parts: the steps of one run and a cursor over them, the loaded
// library with the export groups bound on first use, and the one output every step and
// every callback prints to.
#pragma once

#include "include/dbgauge.h"
#include "tools/host/browse_exports.h"
#include "tools/host/library.h"
#include "tools/host/xml_exports.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace probe {

// The words of a run from at up to end: a step's name followed by its arguments.
class Cursor {
public:
    Cursor() = default;
    Cursor(const std::vector<std::string> &words, size_t begin, size_t end)
        : words_(&words), at_(begin), end_(end) {}

    bool Done() const { return words_ == nullptr || at_ >= end_; }
    // The next step's name; the arguments that follow are read with Next.
    const std::string &Step();
    // The next argument of the current step; a step that lacks one ends the probe.
    const std::string &Next();
    // Whether the next word exists and starts with a digit (an optional number).
    bool NextIsNumber() const;
    // The words from here up to (not including) the word stop, or to the end: the cursor
    // moves past stop and the skipped words are returned as a cursor of their own.
    Cursor Until(const std::string &stop);

private:
    const std::vector<std::string> *words_ = nullptr;
    size_t at_ = 0;
    size_t end_ = 0;
    std::string step_;
};

// The tss_ exports and TestMachine of the loaded library.
struct TssExports {
    tss_init_monitorFn init = nullptr;
    tss_terminate_monitorFn terminate = nullptr;
    tss_get_browse_dataFn browse = nullptr;
    tss_get_new_dataFn newData = nullptr;
    tss_release_bufferFn release = nullptr;
    TestMachineFn testMachine = nullptr;

    bool Bind(const host::MonitorLibrary &library, std::string &error);
};

class Probe {
public:
    host::MonitorLibrary library;
    // The steps the host callback (given to InitMonitor by init.browse) runs.
    Cursor callbackSteps;

    // Loads P/lib/libdbgauge.so; on failure prints "load failed: TEXT" and returns false.
    bool LoadDefault();
    // The export groups, bound on first use; a group the library lacks ends the probe
    // with "bind failed: TEXT".
    host::BrowseExports &Browse();
    host::XmlExports &Xml();
    const TssExports &Tss();
    // Drops the bound groups, before the library is unloaded or forgotten.
    void ForgetExports();
    // P, the installation this program runs from.
    static std::filesystem::path Prefix();

private:
    std::unique_ptr<host::BrowseExports> browse_;
    std::unique_ptr<host::XmlExports> xml_;
    std::unique_ptr<TssExports> tss_;
};

// A step: reads its arguments from the cursor and prints its lines.
using StepFn = void (*)(Probe &probe, Cursor &args);

// Runs the steps of cursor one after the other through the step table (main.cpp).
void RunSteps(Probe &probe, Cursor steps);

// The value of environment variable name, "" when it is not set: how steps take secrets
// that stay off the command line.
std::string Environment(const std::string &name);

// The lock every line of output is printed under: callbacks print from other threads.
std::mutex &OutputLock();
// Prints line and a newline, flushed, under OutputLock.
void Print(const std::string &line);
// Ends the probe with status 2 after saying why on standard output.
[[noreturn]] void Fail(const std::string &line);

} // namespace probe
