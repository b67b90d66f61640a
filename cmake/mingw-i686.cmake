# Toolchain file for 32-bit Windows (i686) with mingw-w64: see mingw.cmake.
set(DBGAUGE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
