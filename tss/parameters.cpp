/*
 * Reads the logon fields from the host's parameter array, matching names without regard to ASCII
 * case.
 */
#include "tss/parameters.h"

#include <string_view>

namespace tss {

namespace {

// Letters compare without their case, in ASCII only: the host's locale never changes
// which names are recognised.
bool SameName(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // Only the name is folded to lower case, so the expected text must already be lowercase.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

} // namespace

Logon ReadTssParameters(const TssParameter *params, unsigned count) {
    Logon logon;
    // A null array gives an empty logon, whatever the count says.
    if (params == nullptr)
        return logon;
    for (unsigned i = 0; i < count; ++i) {
        if (params[i].name == nullptr)
            continue;
        const std::string_view name = params[i].name;
        // A null value counts as empty text and still overwrites an earlier value for the same
        // name.
        const char *value = params[i].value != nullptr ? params[i].value : "";
        if (SameName(name, "server"))
            logon.server = value;
        else if (SameName(name, "usr"))
            logon.user = value;
        else if (SameName(name, "pwd"))
            logon.password = value;
    }
    return logon;
}

} // namespace tss
