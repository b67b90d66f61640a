# Toolchain file for 64-bit Windows (x86_64) with mingw-w64: see mingw.cmake.
set(DBGAUGE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
