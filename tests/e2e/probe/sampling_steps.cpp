// Sampling steps: measurements activated with a callback that prints every sample,
// pulled, awaited and deactivated; callbacks that call back into the library; and a race
// of initialisation against every other export.
#include "tests/e2e/probe/steps.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace probe {

namespace {

// Guarded by OutputLock(): how many samples each name has had, signalled on each one.
std::condition_variable sampled;
std::map<std::string, int> sampleCounts;
std::deque<std::string> names; // stable addresses: the callback's context points here
std::mutex namesLock;

const std::thread::id mainThread = std::this_thread::get_id();

// Every sample that reaches the callback prints
// "sample NAME kind=K value=V rate=R error=[T]".
void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    const auto *name = reinterpret_cast<const std::string *>(context);
    std::lock_guard guard(OutputLock());
    std::printf("sample %s kind=%d value=%.6f rate=%.6f error=[%s]\n", name->c_str(), record.kind,
                record.kind == 0 ? record.u.value : 0.0, record.kind == 1 ? record.rate : 0.0,
                errorText != nullptr ? errorText : "");
    std::fflush(stdout);
    ++sampleCounts[*name];
    sampled.notify_all();
}

const std::string *NameContext(const std::string &name) {
    std::lock_guard guard(namesLock);
    for (const auto &known : names)
        if (known == name)
            return &known;
    names.push_back(name);
    return &names.back();
}

// What a re-entering callback does on its first sample.
struct Reentry {
    host::MonitorLibrary *library = nullptr;
    std::string name, valueString, logon, action;
    std::atomic<bool> done{false};
};
std::deque<Reentry> reentries; // stable addresses: the contexts point here

// The re-entering actions, each printed as "reenter NAME ACTION ...":
//   activate-pull  activates NAME+ with the same value string and logon, then pulls it
//   terminate      TerminateMonitor from inside the callback
//   init           InitMonitor from inside the callback
void CallBackIn(Reentry &r) {
    host::MonitorLibrary &library = *r.library;
    char text[1024] = "";
    if (r.action == "activate-pull") {
        const std::string added = r.name + "+";
        const int activated = library.ActivateMeasurement(
            r.valueString.c_str(), added.c_str(), r.logon.c_str(), text, sizeof text, &OnValue,
            reinterpret_cast<uintptr_t>(NameContext(added)));
        ValueRecord record{};
        const int pulled =
            library.GetNewData(r.valueString.c_str(), added.c_str(), &record, nullptr, 0);
        Print("reenter " + r.name + " activate-pull activate=" + std::to_string(activated) +
              " pull=" + std::to_string(pulled) + " text=[" + text + "]");
    } else if (r.action == "terminate") {
        const int rc = library.TerminateMonitor();
        Print("reenter " + r.name + " terminate rc=" + std::to_string(rc));
    } else if (r.action == "init") {
        int flag = 0;
        const int rc = library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text);
        Print("reenter " + r.name + " init rc=" + std::to_string(rc) + " text=[" + text + "]");
    }
}

// Two more actions end the process from the callback:
//   exit           exit(7) from inside the callback, on the sampling thread
//   exit-in-pull   on a sample that reaches it inside a pull (on the main thread), waits
//                  1.5 s, so that the sampling thread is waiting for the lock, then exit(7)
void DBG_STDCALL OnReenteringValue(ValueRecord record, const char *errorText, uintptr_t context) {
    auto *r = reinterpret_cast<Reentry *>(context);
    if (r->action == "exit-in-pull") {
        if (std::this_thread::get_id() == mainThread) {
            Print("reenter " + r->name + " exit-in-pull");
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            std::exit(7);
        }
    } else if (r->action == "exit") {
        Print("reenter " + r->name + " exit");
        std::exit(7);
    } else if (!r->done.exchange(true)) {
        CallBackIn(*r);
    }
    OnValue(record, errorText, reinterpret_cast<uintptr_t>(NameContext(r->name)));
}

void PrintCall(const char *what, const std::string &name, int rc, const char *text) {
    Print(std::string(what) + " " + name + " rc=" + std::to_string(rc) + " text=[" + text + "]");
}

} // namespace

// activate NAME VALUESTRING LOGON: with the printing callback: "activate NAME rc=R text=[T]"
void Activate(Probe &probe, Cursor &args) {
    const std::string name = args.Next(), valueString = args.Next(), logon = args.Next();
    char text[1024] = "";
    const int rc = probe.library.ActivateMeasurement(
        valueString.c_str(), name.c_str(), logon.c_str(), text, sizeof text, &OnValue,
        reinterpret_cast<uintptr_t>(NameContext(name)));
    PrintCall("activate", name, rc, text);
}

// deactivate NAME VALUESTRING: "deactivate NAME rc=R text=[T]"
void Deactivate(Probe &probe, Cursor &args) {
    const std::string name = args.Next(), valueString = args.Next();
    char text[1024] = "";
    const int rc =
        probe.library.DeActivateMeasurement(valueString.c_str(), name.c_str(), text, sizeof text);
    PrintCall("deactivate", name, rc, text);
}

// pull NAME VALUESTRING: GetNewData on a record filled with a pattern:
// "pull NAME rc=R untouched=yes|no kind=K value=V text=[T]" (V is the rate for kind 1)
void Pull(Probe &probe, Cursor &args) {
    const std::string name = args.Next(), valueString = args.Next();
    char text[1024] = "";
    ValueRecord record;
    std::memset(&record, 0xA5, sizeof record);
    const ValueRecord untouched = record;
    const int rc =
        probe.library.GetNewData(valueString.c_str(), name.c_str(), &record, text, sizeof text);
    char value[400]; // the widest double in %.6f has 317 characters
    std::snprintf(value, sizeof value, "%.6f", record.kind == 1 ? record.rate : record.u.value);
    const bool same = std::memcmp(&record, &untouched, sizeof record) == 0;
    Print("pull " + name + " rc=" + std::to_string(rc) + " untouched=" + (same ? "yes" : "no") +
          " kind=" + std::to_string(record.kind) + " value=" + value + " text=[" + text + "]");
}

// await NAME COUNT: waits (up to 60 s) until NAME has COUNT samples: "await NAME got=N"
void Await(Probe &, Cursor &args) {
    const std::string name = args.Next();
    const int count = std::atoi(args.Next().c_str());
    std::unique_lock guard(OutputLock());
    sampled.wait_for(guard, std::chrono::seconds(60), [&] { return sampleCounts[name] >= count; });
    std::printf("await %s got=%d\n", name.c_str(), sampleCounts[name]);
    std::fflush(stdout);
}

// reenter NAME VALUESTRING LOGON ACTION: activates NAME with a callback that, on its first
// sample, calls back into the library (ACTION, above), then reports like every other
// sample: "activate NAME rc=R text=[T]"
void Reenter(Probe &probe, Cursor &args) {
    Reentry &r = reentries.emplace_back();
    r.library = &probe.library;
    r.name = args.Next();
    r.valueString = args.Next();
    r.logon = args.Next();
    r.action = args.Next();
    NameContext(r.name);
    char text[1024] = "";
    const int rc = probe.library.ActivateMeasurement(
        r.valueString.c_str(), r.name.c_str(), r.logon.c_str(), text, sizeof text,
        &OnReenteringValue, reinterpret_cast<uintptr_t>(&r));
    PrintCall("activate", r.name, rc, text);
}

// race MS LOGON: for MS milliseconds, one thread initialises and terminates the monitor
// over and over while others activate, pull, deactivate and browse:
// "race inits=I activations=A". Each call may fail (the monitor is not initialised at that
// moment); none may crash or hang.
void Race(Probe &probe, Cursor &args) {
    const int ms = std::atoi(args.Next().c_str());
    const std::string logon = args.Next();
    host::MonitorLibrary &library = probe.library;
    host::BrowseExports &browse = probe.Browse();
    std::atomic<bool> stop{false};
    std::atomic<int> inits{0}, activations{0};
    std::thread lifecycle([&] {
        while (!stop) {
            int flag = 0;
            char text[1024] = "";
            if (library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text) == 0)
                ++inits;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            library.TerminateMonitor();
        }
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        const std::string *context = NameContext("race" + std::to_string(t));
        users.emplace_back([&, t, context] {
            const std::string &name = *context;
            const std::string valueString = "1SELECT " + std::to_string(t + 1);
            while (!stop) {
                char text[1024] = "";
                if (library.ActivateMeasurement(valueString.c_str(), name.c_str(), logon.c_str(),
                                                text, sizeof text, &OnValue,
                                                reinterpret_cast<uintptr_t>(context)) == 0)
                    ++activations;
                ValueRecord record{};
                library.GetNewData(valueString.c_str(), name.c_str(), &record, text, sizeof text);
                browse.Take(browse.GetObjectById(0));
                library.DeActivateMeasurement(valueString.c_str(), name.c_str(), text, sizeof text);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    stop = true;
    lifecycle.join();
    for (std::thread &user : users)
        user.join();
    Print("race inits=" + std::to_string(inits.load()) +
          " activations=" + std::to_string(activations.load()));
}

} // namespace probe
