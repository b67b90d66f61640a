// The sampling probe: a host program installed into P/bin that loads P/lib/libdbgauge.so
// and runs the steps named on its command line, one output line per step or sample:
//   init                              "init rc=R text=[T]"
//   activate NAME VALUESTRING LOGON   "activate NAME rc=R text=[T]"
//   deactivate NAME VALUESTRING       "deactivate NAME rc=R text=[T]"
//   pull NAME VALUESTRING             "pull NAME rc=R untouched=yes|no kind=K value=V"
//                                     (V is the rate for kind 1)
//   await NAME COUNT                  waits (up to 60 s) until NAME has COUNT samples:
//                                     "await NAME got=N"
//   sleep MS
//   terminate                         "terminate rc=R ms=ELAPSED"
//   reenter NAME VALUESTRING LOGON ACTION
//                                     activates NAME with a callback that, on its first
//                                     sample, calls back into the library (below), then
//                                     reports like every other sample
//   race MS LOGON                     for MS milliseconds, one thread initialises and
//                                     terminates the monitor over and over while others
//                                     activate, pull, deactivate and browse:
//                                     "race inits=I activations=A"
//   exit                              ends the process with exit(0), nothing cleaned up
//   keep-loaded                       forgets the library: main returns without dlclose
//   unload                            dlclose: "unload mapped=yes|no" (still in memory?)
//   load                              loads the library again: "load ok|failed: T"
// Every sample that reaches the callback prints
//   "sample NAME kind=K value=V rate=R error=[T]"
// The re-entering actions, each printed as "reenter NAME ACTION ...":
//   activate-pull  activates NAME+ with the same value string and logon, then pulls it
//   terminate      TerminateMonitor from inside the callback
//   init           InitMonitor from inside the callback
//   exit           exit(7) from inside the callback, on the sampling thread
//   exit-in-pull   on a sample that reaches it inside a pull (on the main thread), waits
//                  1.5 s, so that the sampling thread is waiting for the lock, then exit(7)
#include "tools/host/browse_exports.h"
#include "tools/host/library.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex outputMutex;
std::condition_variable sampled;
std::map<std::string, int> sampleCounts;
std::deque<std::string> names; // stable addresses: the callback's context points here

void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    const auto *name = reinterpret_cast<const std::string *>(context);
    std::lock_guard guard(outputMutex);
    std::printf("sample %s kind=%d value=%.6f rate=%.6f error=[%s]\n", name->c_str(), record.kind,
                record.kind == 0 ? record.u.value : 0.0, record.kind == 1 ? record.rate : 0.0,
                errorText != nullptr ? errorText : "");
    std::fflush(stdout);
    ++sampleCounts[*name];
    sampled.notify_all();
}

const std::string *NameContext(const std::string &name) {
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

void Print(const std::string &line) {
    std::lock_guard guard(outputMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Reenter(Reentry &r) {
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

std::thread::id mainThread;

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
        Reenter(*r);
    }
    OnValue(record, errorText, reinterpret_cast<uintptr_t>(NameContext(r->name)));
}

// Initialise and terminate on one thread while others activate, pull, deactivate and
// browse, for ms milliseconds. Each call may fail (the monitor is not initialised at that
// moment); none may crash or hang.
void Race(host::MonitorLibrary &library, int ms, const std::string &logon) {
    host::BrowseExports browse;
    std::string error;
    if (!browse.Bind(library, error)) {
        Print("race cannot bind the browse exports: " + error);
        return;
    }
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

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libdbgauge.so") != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    mainThread = std::this_thread::get_id();
    host::MonitorLibrary library;
    std::string error;
    if (!library.Load(host::DefaultLibraryPath(), error)) {
        std::printf("load failed: %s\n", error.c_str());
        return 2;
    }
    auto print = [](const char *format, auto... args) {
        std::lock_guard guard(outputMutex);
        std::printf(format, args...);
        std::fflush(stdout);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        auto next = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::printf("step %s lacks an argument\n", step.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        char text[1024] = "";
        if (step == "init") {
            int flag = 0;
            const int rc = library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text);
            print("init rc=%d text=[%s]\n", rc, text);
        } else if (step == "activate") {
            const std::string name = next(), valueString = next(), logon = next();
            const int rc = library.ActivateMeasurement(
                valueString.c_str(), name.c_str(), logon.c_str(), text, sizeof text, &OnValue,
                reinterpret_cast<uintptr_t>(NameContext(name)));
            print("activate %s rc=%d text=[%s]\n", name.c_str(), rc, text);
        } else if (step == "deactivate") {
            const std::string name = next(), valueString = next();
            const int rc = library.DeActivateMeasurement(valueString.c_str(), name.c_str(), text,
                                                         sizeof text);
            print("deactivate %s rc=%d text=[%s]\n", name.c_str(), rc, text);
        } else if (step == "pull") {
            const std::string name = next(), valueString = next();
            ValueRecord record;
            std::memset(&record, 0xA5, sizeof record);
            ValueRecord untouched = record;
            const int rc = library.GetNewData(valueString.c_str(), name.c_str(), &record, text,
                                              sizeof text);
            print("pull %s rc=%d untouched=%s kind=%d value=%.6f text=[%s]\n", name.c_str(), rc,
                  std::memcmp(&record, &untouched, sizeof record) == 0 ? "yes" : "no",
                  record.kind, record.kind == 1 ? record.rate : record.u.value, text);
        } else if (step == "await") {
            const std::string name = next();
            const int count = std::atoi(next());
            std::unique_lock guard(outputMutex);
            sampled.wait_for(guard, std::chrono::seconds(60),
                             [&] { return sampleCounts[name] >= count; });
            std::printf("await %s got=%d\n", name.c_str(), sampleCounts[name]);
            std::fflush(stdout);
        } else if (step == "reenter") {
            Reentry &r = reentries.emplace_back();
            r.library = &library;
            r.name = next();
            r.valueString = next();
            r.logon = next();
            r.action = next();
            NameContext(r.name);
            const int rc = library.ActivateMeasurement(r.valueString.c_str(), r.name.c_str(),
                                                       r.logon.c_str(), text, sizeof text,
                                                       &OnReenteringValue,
                                                       reinterpret_cast<uintptr_t>(&r));
            print("activate %s rc=%d text=[%s]\n", r.name.c_str(), rc, text);
        } else if (step == "race") {
            const int ms = std::atoi(next());
            Race(library, ms, next());
        } else if (step == "exit") {
            std::exit(0);
        } else if (step == "keep-loaded") {
            library.Release();
        } else if (step == "unload") {
            library.Unload();
            print("unload mapped=%s\n", LibraryMapped() ? "yes" : "no");
        } else if (step == "load") {
            std::string reason;
            if (library.Load(host::DefaultLibraryPath(), reason))
                Print("load ok");
            else
                print("load failed: %s\n", reason.c_str());
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(next())));
        } else if (step == "terminate") {
            const auto started = std::chrono::steady_clock::now();
            const int rc = library.TerminateMonitor();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            print("terminate rc=%d ms=%lld\n", rc, static_cast<long long>(ms));
        } else {
            std::printf("unknown step %s\n", step.c_str());
            return 2;
        }
    }
    return 0;
}
