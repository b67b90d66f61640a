#include "conntest/pingdb/logon_check.h"

#include "oracle/client_binding.h"
#include "oracle/oracle_connection.h"
#include "platform/catalogue.h"
#include "platform/dynamic_library.h"
#include "platform/paths.h"
#include "support/message_text.h"

#include <cstdio>

namespace pingdb {

namespace {

// The catalogue, registered for the life of one check.
class CatalogueUse {
public:
    CatalogueUse() {
        BuildMessageResourcePath(path_);
        MsgHandlerInitFunction();
        registered_ = AddResourceFile(path_) == 0;
    }
    ~CatalogueUse() {
        if (registered_)
            RemoveResourceFile(path_);
        MsgHandlerDestroyFunction();
    }
    bool registered() const { return registered_; }
    const char *path() const { return path_; }

private:
    char path_[kResourcePathSize];
    bool registered_ = false;
};

// The client library of the installation, <bin>/../lib: liboci.so, or else libociw32.so,
// loaded by its path first. The binding then loads the client by name, as the monitor
// does, and the loader hands it this very library (it matches a loaded library by its
// name), whatever its search path is.
class InstalledClient {
public:
    InstalledClient() {
        const std::string lib =
            platform::JoinPath(platform::DirectoryOf(platform::ExecutablePath()), "../lib");
        for (const char *name : {"oci.dll", "ociw32.dll"}) {
            char file[64];
            platform::SharedObjectName(name, file, sizeof file);
            handle_ = platform::os_load_library((lib + "/" + file).c_str());
            if (handle_ != nullptr)
                break;
        }
    }
    ~InstalledClient() {
        UnloadOracleDll();
        platform::os_unload_library(handle_);
    }

private:
    platform::LibraryHandle handle_ = nullptr;
};

} // namespace

std::string CheckLogon(const LogonFields &logon) {
    CatalogueUse catalogue;
    if (!catalogue.registered()) {
        char text[kResourcePathSize + 64];
        std::snprintf(text, sizeof text, "Error can not open resource file %s.e2.",
                      catalogue.path());
        return text;
    }
    InstalledClient client;
    std::string error;
    if (LoadOracleDll(error) < 0 || !IsOracleInstalled(error))
        return error;
    InitOciOnce();
    OracleConnection connection(logon.user, logon.password, logon.server);
    connection.OracleConnect(error);
    return error;
}

} // namespace pingdb
