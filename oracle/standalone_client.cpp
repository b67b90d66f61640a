/*
 * Ties the message catalogue and the client library of an installation to the lifetimes of two
 * objects.
 */
#include "oracle/standalone_client.h"

#include "oracle/client_binding.h"
#include "platform/paths.h"
#include "support/message_text.h"

#include <cstdio>

CatalogueUse::CatalogueUse() {
    BuildMessageResourcePath(path_);
    MsgHandlerInitFunction();
    // Only a 0 from AddResourceFile marks the file registered, and only then does the destructor
    // remove it.
    registered_ = AddResourceFile(path_) == 0;
}

CatalogueUse::~CatalogueUse() {
    if (registered_)
        RemoveResourceFile(path_);
    MsgHandlerDestroyFunction();
}

std::string CatalogueUse::FailureText() const {
    char text[kResourcePathSize + 64];
    std::snprintf(text, sizeof text, "Error can not open resource file %s.e2.", path_);
    return text;
}

InstalledClient::InstalledClient(const std::string &directory) {
    for (const char *name : {"oci.dll", "ociw32.dll"}) {
        char file[64];
        platform::SharedObjectName(name, file, sizeof file);
        handle_ = platform::os_load_library((directory + "/" + file).c_str());
        if (handle_ != nullptr)
            break;
    }
}

InstalledClient::~InstalledClient() {
    // The binding goes before the library it was bound to.
    UnloadOracleDll();
    platform::os_unload_library(handle_);
}
