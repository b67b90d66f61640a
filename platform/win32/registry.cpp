// The registry on Windows: a key is present when it can be opened for reading.
#include "platform/registry.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

// The predefined key of a hive's name, or null for a name that is none.
HKEY HiveKey(const char *hive) {
    static const struct {
        const char *name;
        HKEY key;
    } kHives[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {"HKEY_USERS", HKEY_USERS}};
    for (const auto &entry : kHives) {
        if (_stricmp(entry.name, hive) == 0)
            return entry.key;
    }
    return nullptr;
}

} // namespace

// Windows has a registry of its own: no directory stands for it.
std::string RegistryRoot() { return {}; }

bool RegistryKeyExists(const char *hive, const char *subKey) {
    if (hive == nullptr || subKey == nullptr)
        return false;
    HKEY root = HiveKey(hive);
    HKEY key = nullptr;
    if (root == nullptr || RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace platform
