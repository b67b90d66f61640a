# The mingw-w64 cross-compilers for Windows, included by the toolchain files
# mingw-x86_64.cmake and mingw-i686.cmake after they set DBGAUGE_MINGW_ARCH.
# Debian's -posix compilers are the ones with std::thread. Libraries and headers come from
# the compiler's own sysroot and from the prefixes passed in CMAKE_FIND_ROOT_PATH (the
# client libraries scripts/windows_deps.sh builds); programs of the build machine are
# found on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DBGAUGE_MINGW_ARCH})
set(dbgauge_mingw_triplet ${DBGAUGE_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${dbgauge_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${dbgauge_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${dbgauge_mingw_triplet}-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${dbgauge_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs built here run under Wine when a test needs them to.
# (Debian installs Wine's 64-bit loader outside PATH).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
