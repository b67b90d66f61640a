// The monitor's connection test (TestMachine) as the host runs it for check, ping and
// the logon's password probe: bound from the loaded library and called with a logon string.
#include "tools/host/machine_check.h"

#include <dlfcn.h>

namespace host {

namespace {
// The test's texts are at most a section long (4095 characters).
constexpr int kFailureTextSize = 4096;
} // namespace

MachineCheck::~MachineCheck() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool MachineCheck::Bind(const MonitorLibrary &library, std::string &error) {
    // The library is loaded already: this takes one more reference to the same mapping.
    handle_ = dlopen(library.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle_ == nullptr) {
        error = "the monitor library is not loaded: " + library.path();
        return false;
    }
    testMachine_ = reinterpret_cast<decltype(testMachine_)>(dlsym(handle_, "TestMachine"));
    if (testMachine_ == nullptr) {
        error = "the monitor library does not export TestMachine";
        return false;
    }
    return true;
}

bool MachineCheck::Run(const std::string &logonString, std::string &failure) const {
    std::string text(kFailureTextSize, '\0');
    if (testMachine_(0, logonString.c_str(), text.data(), kFailureTextSize) == 0)
        return true;
    failure = text.c_str();
    return false;
}

} // namespace host
