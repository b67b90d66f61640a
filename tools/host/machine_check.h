// TestMachine of a loaded libdbgauge.so, bound the way a controller binds it: dlsym on
// the library that MonitorLibrary loaded.
#pragma once

#include "tools/host/library.h"

#include <cstdint>
#include <string>

namespace host {

class MachineCheck {
public:
    MachineCheck() = default;
    MachineCheck(const MachineCheck &) = delete;
    MachineCheck &operator=(const MachineCheck &) = delete;
    ~MachineCheck();

    // False with error set when the library is not loaded or lacks TestMachine.
    bool Bind(const MonitorLibrary &library, std::string &error);

    // Tests the logon string: true when it works; otherwise false with the failure text.
    bool Run(const std::string &logonString, std::string &failure) const;

private:
    void *handle_ = nullptr;
    TestMachineFn testMachine_ = nullptr;
};

} // namespace host
