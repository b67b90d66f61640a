// An environment variable set for a test's scope.
#pragma once

#include <string>

namespace pgoci_test {

// Sets (or, with a null value, removes) an environment variable for the object's
// lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

} // namespace pgoci_test
