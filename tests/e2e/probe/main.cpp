// The probe: a host program installed into P/bin that loads a libdbgauge.so and runs the
// steps named on its command line, each a name from the table below followed by its
// arguments, printing one line per result (the step's comment in its file says which).
// Unless the first step loads a library itself (cd, load, load.default), P/lib/libdbgauge.so
// is loaded before it; with no steps at all the probe only loads and unloads it. A later
// step that needs the library and finds none loaded loads that one too. A name that is
// not in the table, or a step that lacks an argument, ends the probe with status 2.
#include "tests/e2e/probe/steps.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

namespace {

struct StepEntry {
    std::string_view name;
    StepFn run;
    // Runs without a library loaded: the step loads one or changes where it is found.
    bool beforeLoad = false;
};

const StepEntry kSteps[] = {
    // lifecycle_steps.cpp
    {"cd", ChangeDirectory, true},
    {"load", Load, true},
    {"load.default", LoadDefault, true},
    {"unload", Unload},
    {"keep-loaded", KeepLoaded},
    {"exit", Exit},
    {"init", Init},
    {"init.guarded", InitGuarded},
    {"terminate", Terminate},
    {"terminate.timed", TerminateTimed},
    {"client", Client},
    {"sleep", Sleep},
    // browse_steps.cpp
    {"init.browse", InitBrowse},
    {"login", Login},
    {"objects", Objects},
    {"counters", Counters},
    {"instances", Instances},
    {"add", Add},
    {"desc", Describe},
    {"misc", Misc},
    {"browse", Browse},
    // sampling_steps.cpp
    {"activate", Activate},
    {"deactivate", Deactivate},
    {"pull", Pull},
    {"await", Await},
    {"reenter", Reenter},
    {"race", Race},
    // tss_steps.cpp
    {"tss-init", TssInit},
    {"tss-terminate", TssTerminate},
    {"params", TssParams},
    {"tss.browse", TssBrowse},
    {"tss.pull", TssPull},
    {"release-null", TssReleaseNull},
    {"tss.deactivate", TssDeactivate},
    {"monitor-browse", MonitorBrowse},
    {"rename", Rename},
    {"sql", Sql},
    // conntest_steps.cpp
    {"test", Test},
    {"test-pair", TestPair},
    {"test-many", TestMany},
    // xml_steps.cpp
    {"collection", Collection},
    {"userdata", UserData},
    {"prepare", Prepare},
    {"xml.activate", XmlActivate},
    {"xml.pull", XmlPull},
};

const StepEntry *Find(std::string_view name) {
    for (const StepEntry &entry : kSteps)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace

void RunSteps(Probe &probe, Cursor steps) {
    while (!steps.Done()) {
        const std::string &name = steps.Step();
        const StepEntry *entry = Find(name);
        if (entry == nullptr)
            Fail("unknown step " + name);
        if (!entry->beforeLoad && probe.library.InitMonitor == nullptr && !probe.LoadDefault())
            std::exit(2);
        entry->run(probe, steps);
    }
}

} // namespace probe

int main(int argc, char **argv) {
    probe::Probe probe;
    const std::vector<std::string> words(argv + 1, argv + argc);
    const probe::StepEntry *first = words.empty() ? nullptr : probe::Find(words[0]);
    if ((first == nullptr || !first->beforeLoad) && !probe.LoadDefault())
        return 2;
    probe::RunSteps(probe, probe::Cursor(words, 0, words.size()));
    return 0;
}
