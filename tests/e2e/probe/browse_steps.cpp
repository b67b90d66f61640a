// Browse steps: the browse exports one by one, and BrowseMonitor, whose host callback runs
// steps of the probe's own while the library waits for it.
#include "tests/e2e/probe/steps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace probe {

namespace {

constexpr size_t kMessageBytes = 1024;
constexpr size_t kGuardBytes = 64;
// A browse record's bytes, read at their offsets as a host written in another language
// reads them.
constexpr size_t kRecordBytes = 3592;

void HostCallback(char *, uintptr_t hostValue) {
    Probe &probe = *reinterpret_cast<Probe *>(hostValue);
    RunSteps(probe, probe.callbackSteps);
}

std::string Field(const unsigned char *record, size_t offset, size_t size) {
    const char *text = reinterpret_cast<const char *>(record + offset);
    return std::string(text, strnlen(text, size));
}

int32_t IntAt(const unsigned char *record, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// "WHATs OBJECT n=N", "WHAT I NAME" for I < N, then the entry at N ("<null>" for none).
void ListEntries(const host::BrowseExports &browse, const char *what, const std::string &object,
                 GetNumberOfCountersFn count, GetCounterByIdFn entry) {
    const int n = count(object.c_str());
    Print(std::string(what) + "s " + object + " n=" + std::to_string(n));
    for (int i = 0; i <= n; ++i) {
        char *text = entry(object.c_str(), i);
        Print(std::string(what) + " " + std::to_string(i) + " " +
              (text != nullptr ? browse.Take(text) : std::string("<null>")));
    }
}

std::string DescribeRecord(int index, const unsigned char *raw) {
    return "record " + std::to_string(index) + " value=[" + Field(raw, 0, 512) + "] name=[" +
           Field(raw, 512, 512) + "] desc=[" + Field(raw, 1024, 1024) + "] logon=[" +
           Field(raw, 2048, 512) + "] three=" + std::to_string(IntAt(raw, 2560)) + " conn=[" +
           Field(raw, 2564, 1024) + "] rate=" + std::to_string(IntAt(raw, 3588));
}

} // namespace

// init.browse: InitMonitor with the host callback that runs a browse step's inner steps:
// "init rc=R text=[T]"
void InitBrowse(Probe &probe, Cursor &) {
    int flag = 0;
    char text[1024] = "";
    const int rc = probe.library.InitMonitor(
        0, 0, HostCallback, reinterpret_cast<uintptr_t>(&probe), &flag, text, sizeof text);
    Print("init rc=" + std::to_string(rc) + " text=[" + text + "]");
}

// login USER PASSWORD SERVER: "login rc=R"; a PASSWORD of "$DBGAUGE_PASSWORD" is that
// variable's value, which stays off the command line.
void Login(Probe &probe, Cursor &args) {
    const std::string user = args.Next();
    std::string password = args.Next();
    const std::string server = args.Next();
    if (password == "$DBGAUGE_PASSWORD") {
        const char *value = std::getenv("DBGAUGE_PASSWORD");
        password = value ? value : "";
    }
    const int rc =
        probe.Browse().SetLoginInfo(user.c_str(), password.c_str(), server.c_str(), "", "", "");
    Print("login rc=" + std::to_string(rc));
}

// objects: "objects n=N" and "object I NAME" for I from -1 to N.
void Objects(Probe &probe, Cursor &) {
    host::BrowseExports &browse = probe.Browse();
    const int n = browse.GetNumberOfObjects();
    Print("objects n=" + std::to_string(n));
    for (int k = -1; k <= n; ++k) {
        char *name = browse.GetObjectById(k);
        Print("object " + std::to_string(k) + " " +
              (name != nullptr ? browse.Take(name) : std::string("<null>")));
    }
}

// counters OBJECT: "counters OBJECT n=N" and "counter I NAME"
void Counters(Probe &probe, Cursor &args) {
    host::BrowseExports &browse = probe.Browse();
    ListEntries(browse, "counter", args.Next(), browse.GetNumberOfCounters, browse.GetCounterById);
}

// instances OBJECT: "instances OBJECT n=N" and "instance I NAME"
void Instances(Probe &probe, Cursor &args) {
    host::BrowseExports &browse = probe.Browse();
    ListEntries(browse, "instance", args.Next(), browse.GetNumberOfInstances,
                browse.GetInstanceById);
}

// add OBJECT COUNTER INSTANCE: MeasurementAdded: "add rc=R"
void Add(Probe &probe, Cursor &args) {
    const std::string object = args.Next(), counter = args.Next(), instance = args.Next();
    Print("add rc=" + std::to_string(probe.Browse().MeasurementAdded(
                          object.c_str(), counter.c_str(), instance.c_str())));
}

// desc COUNTER: GetCounterDescription: "desc [TEXT]"
void Describe(Probe &probe, Cursor &args) {
    host::BrowseExports &browse = probe.Browse();
    Print("desc [" + browse.Take(browse.GetCounterDescription(args.Next().c_str())) + "]");
}

// misc: "rate=R" (SetMonitorRate), "cancel" (CancelAdd), "free=null|set"
// (FreeMonitorStringAllocation of a null place).
void Misc(Probe &probe, Cursor &) {
    host::BrowseExports &browse = probe.Browse();
    Print("rate=" + std::to_string(browse.SetMonitorRate(7)));
    browse.CancelAdd();
    Print("cancel");
    char *place = nullptr;
    browse.FreeMonitorStringAllocation(&place);
    Print(std::string("free=") + (place == nullptr ? "null" : "set"));
}

// browse LOGON STEPS... end: BrowseMonitor, whose host callback runs STEPS; then
// "browse rc=R count=N records=null|set guard=ok|overrun message=[TEXT]" and one line per
// record, every field read at its byte offset:
// "record I value=[] name=[] desc=[] logon=[] three=N conn=[] rate=N"
void Browse(Probe &probe, Cursor &args) {
    host::BrowseExports &browse = probe.Browse();
    const std::string logon = args.Next();
    probe.callbackSteps = args.Until("end");
    std::vector<char> message(kMessageBytes + kGuardBytes, 'X');
    BrowseRecord *records = reinterpret_cast<BrowseRecord *>(1);
    int count = -1;
    const int rc = browse.BrowseMonitor(0, logon.c_str(), &records, &count, message.data());
    bool guardKept = true;
    for (size_t g = kMessageBytes; g < message.size(); ++g)
        guardKept = guardKept && message[g] == 'X';
    Print("browse rc=" + std::to_string(rc) + " count=" + std::to_string(count) + " records=" +
          (records == nullptr ? "null" : "set") + " guard=" + (guardKept ? "ok" : "overrun") +
          " message=[" + std::string(message.data(), strnlen(message.data(), kMessageBytes)) + "]");
    if (rc != 0 || records == nullptr)
        return;
    for (int r = 0; r < count; ++r)
        Print(DescribeRecord(r, reinterpret_cast<const unsigned char *>(records) +
                                    static_cast<size_t>(r) * kRecordBytes));
    std::free(records);
}

} // namespace probe
