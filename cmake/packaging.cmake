# What an installation gives a program that links libdbgauge directly, next to the hosts
# that load it with dlopen:
#   P/lib/libdbgauge.so.X.Y.Z, libdbgauge.so.X, libdbgauge.so   the library and its links
#   P/include/dbgauge.h                                          the exports, the version
#   P/lib/pkgconfig/dbgauge.pc                                   pkg-config --cflags --libs
#   P/lib/cmake/dbgauge/dbgaugeConfig*.cmake                     find_package(dbgauge)
#   P/share/man/man1/dbgauge.1                                   the reference host's manual
include(CMakePackageConfigHelpers)

# The header's version macros are the version a C program sees: they must be the
# project's. Read them back and stop here when they differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/dbgauge.h dbgauge_version_lines
     REGEX "^#define DBGAUGE_VERSION(_MAJOR|_MINOR|_PATCH)? ")
set(dbgauge_header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "#define DBGAUGE_VERSION_${part} +([0-9]+)" found "${dbgauge_version_lines}")
  list(APPEND dbgauge_header_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN dbgauge_header_version "." dbgauge_header_version)
string(REGEX MATCH "#define DBGAUGE_VERSION +\"([^\"]*)\"" found "${dbgauge_version_lines}")
set(dbgauge_header_string "${CMAKE_MATCH_1}")
if(NOT dbgauge_header_version STREQUAL PROJECT_VERSION
   OR NOT dbgauge_header_string STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/dbgauge.h gives the version as ${dbgauge_header_version} "
    "(DBGAUGE_VERSION_MAJOR/MINOR/PATCH) and \"${dbgauge_header_string}\" (DBGAUGE_VERSION), "
    "the project() call in CMakeLists.txt as ${PROJECT_VERSION}: make all three the same.")
endif()

install(TARGETS dbgauge EXPORT dbgaugeTargets LIBRARY DESTINATION lib RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/include/dbgauge.h DESTINATION include)

# pkg-config: the file finds its prefix from its own place (${pcfiledir}), so that an
# installation works wherever it was installed or copied to.
configure_file(${PROJECT_SOURCE_DIR}/cmake/dbgauge.pc.in ${PROJECT_BINARY_DIR}/dbgauge.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dbgauge.pc DESTINATION lib/pkgconfig)

# find_package(dbgauge): the imported target dbgauge::dbgauge; a request for version X.*
# accepts any X.Y.Z at least as new (the exports of one major version stay compatible).
set(dbgauge_cmake_dir lib/cmake/dbgauge)
install(EXPORT dbgaugeTargets NAMESPACE dbgauge:: DESTINATION ${dbgauge_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/dbgaugeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dbgaugeConfig.cmake INSTALL_DESTINATION ${dbgauge_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dbgaugeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dbgaugeConfig.cmake
              ${PROJECT_BINARY_DIR}/dbgaugeConfigVersion.cmake
        DESTINATION ${dbgauge_cmake_dir})

install(FILES ${PROJECT_SOURCE_DIR}/docs/dbgauge.1 DESTINATION share/man/man1)
