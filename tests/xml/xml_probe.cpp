// The XML probe: a host program installed into P/bin that loads P/lib/libdbgauge.so and
// runs the steps named on its command line, one output line per step. Documents travel
// in files (IN is read whole, its bytes passed as they are; "-null" passes a null
// pointer; "-guarded:PATH" passes the bytes of PATH and one NUL byte that ends a page
// followed by an unreadable page, so that reading past the terminator crashes the
// probe); results are written to OUT and then released with
// FreeMonitorStringAllocation. An error buffer of SIZE bytes is followed by guard bytes;
// "error=[T]" shows its text up to the terminator, "error=<none>" when SIZE bytes hold no
// terminator, "guard=overrun" when a byte past SIZE was written.
//   init | terminate                   "init rc=R text=[T]" | "terminate rc=R"
//   collection full|compact LOGON IN OUT SIZE
//                                      "collection rc=R result=set|untouched error=...
//                                      guard=ok|overrun freed=null|set"
//   userdata LOGON IN OUT               "userdata rc=R result=set|untouched freed=null|set"
//   prepare LOGON IN OUT SIZE           like collection
//   login USER PASSWORD SERVER          "login rc=R" (SetLoginInfo)
//   add OBJECT COUNTER INSTANCE         "add rc=R" (MeasurementAdded)
//   activate NAME VALUESTRING LOGON     "activate NAME rc=R text=[T]"
//   pull NAME VALUESTRING               "pull NAME rc=R kind=K value=V text=[T]" (GetNewData)
#include "tools/host/browse_exports.h"
#include "tools/host/library.h"
#include "tools/host/xml_exports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kGuardBytes = 16;
char *const kUntouched = reinterpret_cast<char *>(static_cast<uintptr_t>(0x1));

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

constexpr std::string_view kGuarded = "-guarded:";

std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The bytes of a file followed by four NUL bytes (a terminator for any text width),
// nothing for "-null", or for "-guarded:PATH" the bytes and one NUL right before a page
// that cannot be read.
class Input {
public:
    explicit Input(const std::string &path) {
        if (path == "-null")
            return;
        if (path.rfind(kGuarded, 0) == 0) {
            Guard(FileBytes(path.substr(kGuarded.size())));
            return;
        }
        const std::string text = FileBytes(path);
        bytes_.assign(text.begin(), text.end());
        bytes_.insert(bytes_.end(), 4, '\0');
        text_ = bytes_.data();
    }
    ~Input() {
        if (mapping_ != MAP_FAILED)
            munmap(mapping_, mappingSize_);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    const char *text() const { return text_; }

private:
    void Guard(const std::string &text) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t readable = (text.size() + 1 + page - 1) / page * page;
        mappingSize_ = readable + page;
        mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
        char *base = static_cast<char *>(mapping_);
        if (mapping_ == MAP_FAILED || mprotect(base + readable, page, PROT_NONE) != 0) {
            std::printf("guard failed\n");
            std::exit(2);
        }
        char *start = base + readable - text.size() - 1;
        std::memcpy(start, text.data(), text.size());
        start[text.size()] = '\0';
        text_ = start;
    }

    std::vector<char> bytes_;
    void *mapping_ = MAP_FAILED;
    size_t mappingSize_ = 0;
    const char *text_ = nullptr;
};

void Write(const std::string &path, const char *text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct ErrorBuffer {
    explicit ErrorBuffer(int size) : size(size), bytes(static_cast<size_t>(size) + kGuardBytes, 'X') {}
    std::string Describe() const {
        const auto end = bytes.begin() + size;
        const auto nul = std::find(bytes.begin(), end, '\0');
        std::string text = nul == end ? "error=<none>" : "error=[" + std::string(bytes.begin(), nul) + "]";
        bool kept = true;
        for (size_t i = static_cast<size_t>(size); i < bytes.size(); ++i)
            kept = kept && bytes[i] == 'X';
        return text + (kept ? " guard=ok" : " guard=overrun");
    }
    int size;
    std::vector<char> bytes;
};

void DBG_STDCALL IgnoreValue(ValueRecord, const char *, uintptr_t) {}

struct Probe {
    host::MonitorLibrary library;
    host::BrowseExports browse;
    host::XmlExports xml;

    // Writes a result to out, releases it and describes what happened.
    std::string Hand(char *result, const std::string &out) {
        if (result == kUntouched)
            return "result=untouched";
        Write(out, result);
        xml.FreeMonitorStringAllocation(&result);
        return std::string("result=set freed=") + (result == nullptr ? "null" : "set");
    }

    size_t Run(const std::vector<std::string> &steps, size_t i) {
        const std::string &step = steps[i];
        auto arg = [&](size_t k) { return i + k < steps.size() ? steps[i + k] : std::string(); };
        if (step == "init") {
            int flag = 0;
            char text[1024] = "";
            const int rc = library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text);
            Print("init rc=" + std::to_string(rc) + " text=[" + text + "]");
            return i + 1;
        }
        if (step == "terminate") {
            Print("terminate rc=" + std::to_string(library.TerminateMonitor()));
            return i + 1;
        }
        if (step == "collection") {
            const Input input(arg(3));
            ErrorBuffer error(std::atoi(arg(5).c_str()));
            char *result = kUntouched;
            const auto call = arg(1) == "compact" ? xml.GetMeasurementsCollectionEx
                                                  : xml.GetMeasurementsCollection;
            const int rc = call(arg(2).c_str(), input.text(), &result, error.bytes.data(), error.size);
            Print("collection rc=" + std::to_string(rc) + " " + error.Describe() + " " +
                  Hand(result, arg(4)));
            return i + 6;
        }
        if (step == "userdata") {
            const Input input(arg(2));
            char *result = kUntouched;
            const int rc = xml.GetUserDataStr(arg(1).c_str(), input.text(), &result);
            Print("userdata rc=" + std::to_string(rc) + " " + Hand(result, arg(3)));
            return i + 4;
        }
        if (step == "prepare") {
            const Input input(arg(2));
            ErrorBuffer error(std::atoi(arg(4).c_str()));
            char *result = kUntouched;
            const int rc = xml.PrepareXmlCountersEx(arg(1).c_str(), input.text(), &result, 0,
                                                    error.bytes.data(), error.size);
            Print("prepare rc=" + std::to_string(rc) + " " + error.Describe() + " " +
                  Hand(result, arg(3)));
            return i + 5;
        }
        if (step == "login") {
            Print("login rc=" + std::to_string(browse.SetLoginInfo(
                                    arg(1).c_str(), arg(2).c_str(), arg(3).c_str(), "", "", "")));
            return i + 4;
        }
        if (step == "add") {
            Print("add rc=" + std::to_string(browse.MeasurementAdded(arg(1).c_str(),
                                                                     arg(2).c_str(), arg(3).c_str())));
            return i + 4;
        }
        if (step == "activate") {
            char text[1024] = "";
            const int rc = library.ActivateMeasurement(arg(2).c_str(), arg(1).c_str(),
                                                       arg(3).c_str(), text, sizeof text,
                                                       IgnoreValue, 0);
            Print("activate " + arg(1) + " rc=" + std::to_string(rc) + " text=[" + text + "]");
            return i + 4;
        }
        if (step == "pull") {
            char text[1024] = "";
            ValueRecord record{};
            const int rc = library.GetNewData(arg(2).c_str(), arg(1).c_str(), &record, text,
                                              sizeof text);
            char value[64];
            std::snprintf(value, sizeof value, "%.6f", record.kind == 0 ? record.u.value : record.rate);
            Print("pull " + arg(1) + " rc=" + std::to_string(rc) + " kind=" +
                  std::to_string(record.kind) + " value=" + value + " text=[" + text + "]");
            return i + 3;
        }
        Print("unknown step " + step);
        std::exit(2);
    }
};

} // namespace

int main(int argc, char **argv) {
    Probe probe;
    std::string error;
    if (!probe.library.Load(host::DefaultLibraryPath(), error) ||
        !probe.browse.Bind(probe.library, error) || !probe.xml.Bind(probe.library, error)) {
        std::printf("load failed: %s\n", error.c_str());
        return 2;
    }
    const std::vector<std::string> steps(argv + 1, argv + argc);
    for (size_t i = 0; i < steps.size();)
        i = probe.Run(steps, i);
    return 0;
}
