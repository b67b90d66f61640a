// The library's one owner of state, built when the library is loaded and destroyed when
// it is unloaded. Nothing else in the library holds monitor data. What lives as long as
// the library is here; what lives from InitMonitor to TerminateMonitor is the session.
//
//   entryGate        keeps InitMonitor and TerminateMonitor apart from every other call
//   measurementLock  guards the tables of the session between the host's threads and the
//                    sampling thread; re-entrant for its holder
//   errors           the last-error text and the flags that decide how errors travel
//   config           what the configuration file yielded (path, rate, descriptions, rates)
//   session          the monitor of one InitMonitor (monitor/monitor_session.h)
//   sessionReleases  how often a session's state was released
//   alternateApi     what the tss_ functions keep between their calls (tss/)
//   completedCycles  sampling cycles finished
#pragma once

#include "monitor/entry_gate.h"
#include "monitor/monitor_session.h"
#include "objects/object_info.h"
#include "platform/sync.h"
#include "support/config_file.h"
#include "support/errors.h"

#include <atomic>
#include <cstdint>
#include <memory>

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

// State that a layer above the monitor keeps in the module, so that it lives and dies
// with the library; its type belongs to that layer.
class ModuleAttachment {
public:
    virtual ~ModuleAttachment() = default;
};

struct Module {
    // Keeps InitMonitor and TerminateMonitor apart from the other calls (entry_gate.h).
    EntryGate entryGate;
    platform::RecursiveLock measurementLock;
    ErrorState errors;
    ConfigResults config;
    // From a successful start of InitMonitor to TerminateMonitor; null outside. Made and
    // reset only with the entry gate held exclusively, so a call holding it shared sees
    // the same session throughout. The sampling thread uses the session that started it.
    std::unique_ptr<MonitorSession> session;
    // Counts the releases of the monitor's state (TerminateMonitor, a second InitMonitor,
    // a failed one), so that what a layer above recorded about one session's objects and
    // measurements is known to be stale afterwards.
    std::atomic<uint64_t> sessionReleases{0};
    // The alternate API's state (tss/), made by its first call.
    std::unique_ptr<ModuleAttachment> alternateApi;
    ModuleObjectSources objectSources{*this};
    // Sampling cycles finished (lock released) since the library was loaded; tests use it
    // to know that a cycle is over.
    std::atomic<uint64_t> completedCycles{0};

    bool initialised() const { return session != nullptr; }
    // The session's performance objects; none while the monitor is not initialised.
    const ObjectList &objects() const { return session ? session->objects() : noObjects_; }

private:
    const ObjectList noObjects_{};
};

// The module, built on first use (the load hook builds it first thing).
Module &TheModule();

// The module, or null once it has been destroyed.
Module *ExistingModule();

// Destroys the module; only when the library is unloaded, after the monitor has been
// shut down.
void DestroyModule();
