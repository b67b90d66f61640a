#include "monitor/module.h"

namespace {
// The only global of the monitor: a plain pointer, so that nothing is destroyed behind
// the library's back when the process ends.
Module *module = nullptr;
} // namespace

OracleConnection *ModuleObjectSources::ConnectionInUse() const {
    return module_.session ? module_.session->browse().connectionInUse : nullptr;
}

ConfigStore *ModuleObjectSources::Store() const {
    return module_.session ? module_.session->configStore() : nullptr;
}

const ConfigResults &ModuleObjectSources::Config() const { return module_.config; }

ErrorState &ModuleObjectSources::Errors() const { return module_.errors; }

Module &TheModule() {
    static Module *const created = module = new Module;
    (void)created;
    return *module;
}

Module *ExistingModule() { return module; }

void DestroyModule() {
    delete module;
    module = nullptr;
}
