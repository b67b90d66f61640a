// Registry key presence test. On Windows, the system's registry (win32/registry.cpp). On
// POSIX systems a key is a directory under the registry root (posix/registry.cpp):
// HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE is <root>/HKEY_LOCAL_MACHINE/SOFTWARE/ORACLE.
// The root is $DBGAUGE_REGISTRY, or <directory of this library>/../etc/registry.
#pragma once

#include <string>

namespace platform {

// The directory that stands for the registry (POSIX systems only).
std::string RegistryRoot();

// True when the key directory exists. hive is a name such as "HKEY_LOCAL_MACHINE",
// subKey uses '\' separators ("SOFTWARE\\ORACLE").
bool RegistryKeyExists(const char *hive, const char *subKey);

} // namespace platform
