// What the alternate (tss_) API keeps between its calls, on the host's thread. It lives
// in the module (monitor/module.h), as long as the library.
#pragma once

#include "monitor/module.h"

#include <cstdint>
#include <set>
#include <string>

struct AlternateApiState final : ModuleAttachment {
    // Set by every tss_init_monitor from the configuration: whether the browse document
    // carries descriptions.
    int sendDescription = 0;
    // The lists-loaded flag and the activated-item set describe the objects and the
    // measurement table of one session: they are emptied once the monitor's state has been
    // released (a count of releases other than the one they were recorded under), so that
    // items are activated again after a new initialisation.
    bool listsLoaded = false;
    std::set<std::string> activatedItems;
    uint64_t recordedAtRelease = 0;
};

// The module's alternate API state, made by the first call; its record of lists and
// activated items emptied when the session it described has been released since.
AlternateApiState &AlternateApi(Module &module);
