// Keeping the client library loaded for the rest of the process: for a thread of ours
// that may still be running when the host unloads the library. pin_library.cpp does it
// with the dynamic loader, win32/pin_library.cpp with the module's reference count.
#pragma once

namespace pgoci {

// Marks the library that holds this code as never to be unloaded.
void keepLibraryLoaded();

} // namespace pgoci
