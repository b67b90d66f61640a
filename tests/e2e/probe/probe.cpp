// The probe's shared parts: the cursor over the steps, the library's export groups bound
// on first use, and the output.
#include "tests/e2e/probe/probe.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace probe {

// No bounds check here: callers test Done first. The name is copied into step_ so that Next can
// name the step when it fails.
const std::string &Cursor::Step() {
    step_ = (*words_)[at_++];
    return step_;
}

const std::string &Cursor::Next() {
    if (Done())
        Fail("step " + step_ + " lacks an argument");
    return (*words_)[at_++];
}

bool Cursor::NextIsNumber() const {
    // An empty word yields its terminating NUL, which is not a digit, so it counts as no number.
    return !Done() && std::isdigit(static_cast<unsigned char>((*words_)[at_][0]));
}

Cursor Cursor::Until(const std::string &stop) {
    size_t stopAt = at_;
    while (stopAt < end_ && (*words_)[stopAt] != stop)
        ++stopAt;
    // Example: words "a b ; c" with at_ 0 and stop ";" give inner [0,2) and leave at_ at 3.
    // Without a stop, inner runs to end_ and at_ becomes end_.
    Cursor inner(*words_, at_, stopAt);
    at_ = stopAt < end_ ? stopAt + 1 : end_;
    return inner;
}

template <typename Fn> static bool BindExport(void *handle, Fn &slot, const char *name) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    return slot != nullptr;
}

bool TssExports::Bind(const host::MonitorLibrary &library, std::string &error) {
    void *handle = library.handle();
    // The && chain stops at the first export dlsym cannot find. The error does not say which one
    // was missing.
    const bool bound = handle != nullptr && BindExport(handle, init, "tss_init_monitor") &&
                       BindExport(handle, terminate, "tss_terminate_monitor") &&
                       BindExport(handle, browse, "tss_get_browse_data") &&
                       BindExport(handle, newData, "tss_get_new_data") &&
                       BindExport(handle, release, "tss_release_buffer") &&
                       BindExport(handle, testMachine, "TestMachine");
    if (!bound)
        error = library.path() + " lacks a tss_ export or TestMachine";
    return bound;
}

bool Probe::LoadDefault() {
    std::string error;
    if (library.Load(host::DefaultLibraryPath(), error))
        return true;
    Print("load failed: " + error);
    return false;
}

template <typename Group>
static Group &Bound(std::unique_ptr<Group> &group, const host::MonitorLibrary &library) {
    // The group is stored only after it binds. A failed bind ends the probe, so a half-bound group
    // is never kept.
    if (group == nullptr) {
        auto bound = std::make_unique<Group>();
        std::string error;
        if (!bound->Bind(library, error))
            Fail("bind failed: " + error);
        group = std::move(bound);
    }
    return *group;
}

host::BrowseExports &Probe::Browse() { return Bound(browse_, library); }
host::XmlExports &Probe::Xml() { return Bound(xml_, library); }
const TssExports &Probe::Tss() { return Bound(tss_, library); }

void Probe::ForgetExports() {
    // After the reset, the next Browse, Xml or Tss call binds again against whatever handle the
    // library then holds.
    browse_.reset();
    xml_.reset();
    tss_.reset();
}

std::filesystem::path Probe::Prefix() {
    // Symlinks are resolved first. Two parent steps turn P/bin/probe into P.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
}

std::string Environment(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    // An unset variable and an empty one both give "".
    return value != nullptr ? value : "";
}

std::mutex &OutputLock() {
    // A function-local static is built once on first use, even when threads race to call it.
    static std::mutex lock;
    return lock;
}

void Print(const std::string &line) {
    std::lock_guard guard(OutputLock());
    std::printf("%s\n", line.c_str());
    // Flushing each line keeps it even if the probe later crashes.
    std::fflush(stdout);
}

void Fail(const std::string &line) {
    Print(line);
    std::exit(2);
}

} // namespace probe
