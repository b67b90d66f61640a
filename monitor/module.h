// The library's one owner of state. Everything the monitor holds lives here, with one
// lifetime: built when the library is loaded, destroyed when it is unloaded. Nothing else
// in the library holds monitor data.
//
//   entryGate        keeps InitMonitor and TerminateMonitor apart from every other call
//   measurementLock  guards the measurement and sampling tables between the host's
//                    threads and the sampling thread; re-entrant for its holder
//   errors           the last-error text and the flags that decide how errors travel
//   config           what the configuration file yielded (path, rate, descriptions, rates)
//   measurements     the measurement table (activation)
//   sampling         the sampling table (the sampling thread and GetNewData)
//   state            MonitorState, from InitMonitor to TerminateMonitor
//   alternateApi     what the tss_ functions keep between their calls
#pragma once

#include "monitor/entry_gate.h"
#include "monitor/measurement_table.h"
#include "monitor/monitor_state.h"
#include "monitor/sampling_table.h"
#include "objects/object_info.h"
#include "platform/sync.h"
#include "support/config_file.h"
#include "support/errors.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

struct Module;

// What the performance objects read from the module: the browse state's connection in
// use, the configuration store and its results, and the error state.
class ModuleObjectSources final : public ObjectSources {
public:
    explicit ModuleObjectSources(Module &module) : module_(module) {}
    OracleConnection *ConnectionInUse() const override;
    ConfigStore *Store() const override;
    const ConfigResults &Config() const override;
    ErrorState &Errors() const override;

private:
    Module &module_;
};

// The state of the alternate (tss_) API, used on the host's thread. The send-description
// flag is set by every tss_init_monitor. The lists-loaded flag and the activated-item set
// describe the objects and the measurement table of one initialisation: they are reset
// when those are released, so that items are activated again after a new initialisation.
struct AlternateApiState {
    int sendDescription = 0;
    bool listsLoaded = false;
    std::set<std::string> activatedItems;
};

struct Module {
    // Keeps InitMonitor and TerminateMonitor apart from the other calls (entry_gate.h).
    EntryGate entryGate;
    platform::RecursiveLock measurementLock;
    ErrorState errors;
    ConfigResults config;
    MeasurementTable measurements;
    SamplingTable sampling;
    MonitorState state;
    AlternateApiState alternateApi;
    ModuleObjectSources objectSources{*this};
    // Sampling cycles finished (lock released) since the library was loaded; tests use it
    // to know that a cycle is over.
    std::atomic<uint64_t> completedCycles{0};
};

// The module, built on first use (the load hook builds it first thing).
Module &TheModule();

// The module, or null once it has been destroyed.
Module *ExistingModule();

// Destroys the module; only when the library is unloaded, after the monitor has been
// shut down.
void DestroyModule();
