// XML steps: the XML exports on documents that travel in files, and measurements activated
// and pulled with nothing printed per sample.
//
// A document IN is read whole, its bytes passed as they are; "-null" passes a null
// pointer; "-guarded:PATH" passes the bytes of PATH and one NUL byte that ends a page
// followed by an unreadable page, so that reading past the terminator crashes the probe.
// Results are written to OUT and then released with FreeMonitorStringAllocation. An error
// buffer of SIZE bytes is followed by guard bytes; "error=[T]" shows its text up to the
// terminator, "error=<none>" when SIZE bytes hold no terminator, "guard=overrun" when a
// byte past SIZE was written.
#include "tests/e2e/probe/steps.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

namespace {

constexpr size_t kGuardBytes = 16;
char *const kUntouched = reinterpret_cast<char *>(static_cast<uintptr_t>(0x1));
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
        mapping_ =
            mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        char *base = static_cast<char *>(mapping_);
        if (mapping_ == MAP_FAILED || mprotect(base + readable, page, PROT_NONE) != 0)
            Fail("guard failed");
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

struct ErrorBuffer {
    explicit ErrorBuffer(const std::string &sizeText)
        : size(std::atoi(sizeText.c_str())), bytes(static_cast<size_t>(size) + kGuardBytes, 'X') {}
    std::string Describe() const {
        const auto end = bytes.begin() + size;
        const auto nul = std::find(bytes.begin(), end, '\0');
        std::string text =
            nul == end ? "error=<none>" : "error=[" + std::string(bytes.begin(), nul) + "]";
        bool kept = true;
        for (size_t i = static_cast<size_t>(size); i < bytes.size(); ++i)
            kept = kept && bytes[i] == 'X';
        return text + (kept ? " guard=ok" : " guard=overrun");
    }
    int size;
    std::vector<char> bytes;
};

// Writes a result to out, releases it and says what happened:
// "result=untouched" or "result=set freed=null|set"
std::string Hand(const host::XmlExports &xml, char *result, const std::string &out) {
    if (result == kUntouched)
        return "result=untouched";
    std::ofstream(out, std::ios::binary | std::ios::trunc) << result;
    xml.FreeMonitorStringAllocation(&result);
    return std::string("result=set freed=") + (result == nullptr ? "null" : "set");
}

void DBG_STDCALL IgnoreValue(ValueRecord, const char *, uintptr_t) {}

} // namespace

// collection full|compact LOGON IN OUT SIZE: GetMeasurementsCollection or its compact
// form: "collection rc=R error=... guard=ok|overrun result=set|untouched freed=null|set"
void Collection(Probe &probe, Cursor &args) {
    host::XmlExports &xml = probe.Xml();
    const std::string form = args.Next(), logon = args.Next();
    const Input input(args.Next());
    const std::string out = args.Next();
    ErrorBuffer error(args.Next());
    char *result = kUntouched;
    const auto call =
        form == "compact" ? xml.GetMeasurementsCollectionEx : xml.GetMeasurementsCollection;
    const int rc = call(logon.c_str(), input.text(), &result, error.bytes.data(), error.size);
    Print("collection rc=" + std::to_string(rc) + " " + error.Describe() + " " +
          Hand(xml, result, out));
}

// userdata LOGON IN OUT: GetUserDataStr: "userdata rc=R result=set|untouched freed=null|set"
void UserData(Probe &probe, Cursor &args) {
    host::XmlExports &xml = probe.Xml();
    const std::string logon = args.Next();
    const Input input(args.Next());
    const std::string out = args.Next();
    char *result = kUntouched;
    const int rc = xml.GetUserDataStr(logon.c_str(), input.text(), &result);
    Print("userdata rc=" + std::to_string(rc) + " " + Hand(xml, result, out));
}

// prepare LOGON IN OUT SIZE: PrepareXmlCountersEx, printed like collection.
void Prepare(Probe &probe, Cursor &args) {
    host::XmlExports &xml = probe.Xml();
    const std::string logon = args.Next();
    const Input input(args.Next());
    const std::string out = args.Next();
    ErrorBuffer error(args.Next());
    char *result = kUntouched;
    const int rc = xml.PrepareXmlCountersEx(logon.c_str(), input.text(), &result, 0,
                                            error.bytes.data(), error.size);
    Print("prepare rc=" + std::to_string(rc) + " " + error.Describe() + " " +
          Hand(xml, result, out));
}

// xml.activate NAME VALUESTRING LOGON: with a callback that ignores the samples:
// "activate NAME rc=R text=[T]"
void XmlActivate(Probe &probe, Cursor &args) {
    const std::string name = args.Next(), valueString = args.Next(), logon = args.Next();
    char text[1024] = "";
    const int rc = probe.library.ActivateMeasurement(
        valueString.c_str(), name.c_str(), logon.c_str(), text, sizeof text, IgnoreValue, 0);
    Print("activate " + name + " rc=" + std::to_string(rc) + " text=[" + text + "]");
}

// xml.pull NAME VALUESTRING: GetNewData on a zeroed record:
// "pull NAME rc=R kind=K value=V text=[T]" (V is the rate for kind 1)
void XmlPull(Probe &probe, Cursor &args) {
    const std::string name = args.Next(), valueString = args.Next();
    char text[1024] = "";
    ValueRecord record{};
    const int rc =
        probe.library.GetNewData(valueString.c_str(), name.c_str(), &record, text, sizeof text);
    char value[400]; // the widest double in %.6f has 317 characters
    std::snprintf(value, sizeof value, "%.6f", record.kind == 0 ? record.u.value : record.rate);
    Print("pull " + name + " rc=" + std::to_string(rc) + " kind=" + std::to_string(record.kind) +
          " value=" + value + " text=[" + text + "]");
}

} // namespace probe
