// Standard error captured in a file, to see what a library writes there.
#pragma once

#include <string>

namespace pgoci_test {

// Standard error goes to a file for the object's lifetime; text() ends the capture and
// returns what arrived.
class CapturedStandardError {
public:
    CapturedStandardError();
    ~CapturedStandardError();
    CapturedStandardError(const CapturedStandardError &) = delete;
    CapturedStandardError &operator=(const CapturedStandardError &) = delete;
    std::string text();

private:
    void restore();
    std::string path_;
    int saved_ = -1;
};

} // namespace pgoci_test
