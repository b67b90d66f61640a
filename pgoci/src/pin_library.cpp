// keepLibraryLoaded on POSIX systems: the loader's no-delete flag on our own file.
#include "pin_library.h"

#include <dlfcn.h>

namespace pgoci {

void keepLibraryLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&keepLibraryLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace pgoci
