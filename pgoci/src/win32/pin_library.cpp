// keepLibraryLoaded on Windows: the module that holds this code is pinned.
#include "../pin_library.h"

#include <windows.h>

namespace pgoci {

void keepLibraryLoaded() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&keepLibraryLoaded), &module);
}

} // namespace pgoci
