// The message catalogue and the database client of an installation, for a program that
// logs on outside the monitor with the monitor's own steps and texts: pingdb, and the
// reference host's test of its statements. Each keeps its piece for the life of the
// object.
#pragma once

#include "platform/catalogue.h"
#include "platform/dynamic_library.h"
#include "support/message_text.h"

#include <string>

// The catalogue of <the program's directory>/../dat, registered for the life of the object.
class CatalogueUse {
public:
    CatalogueUse();
    ~CatalogueUse();
    CatalogueUse(const CatalogueUse &) = delete;
    CatalogueUse &operator=(const CatalogueUse &) = delete;

    bool registered() const { return registered_; }
    const char *path() const { return path_; }
    // The text a program gives when the catalogue cannot be registered.
    std::string FailureText() const;

private:
    char path_[kResourcePathSize];
    bool registered_ = false;
};

// The client library in a directory: liboci.so, or else libociw32.so, loaded by its path.
// The binding (LoadOracleDll) then loads the client by name, as the monitor does, and the
// loader hands it this very library (it matches a loaded library by its name), whatever
// its search path is. The binding is unloaded with the object.
class InstalledClient {
public:
    explicit InstalledClient(const std::string &directory);
    ~InstalledClient();
    InstalledClient(const InstalledClient &) = delete;
    InstalledClient &operator=(const InstalledClient &) = delete;

private:
    platform::LibraryHandle handle_ = nullptr;
};
