// The logon parameters of the alternate API: a list of name/value pairs of which
// "server", "usr" and "pwd" are read.
#pragma once

#include "include/dbgauge.h"

#include <string>

namespace tss {

struct Logon {
    std::string server;
    std::string user;
    std::string password;
};

// Reads the list in order: a name equal to "server", "usr" or "pwd" regardless of the
// case of its letters sets that text, so the last of a repeated name counts; other names,
// and entries without a name, are ignored; a missing text, or a null value, is empty.
Logon ReadTssParameters(const TssParameter *params, unsigned count);

} // namespace tss
