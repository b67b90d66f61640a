/*
 * Works out where an installation keeps the files the monitor library uses, from the library's own
 * location and the running executable's directory. It also offers small probes a host can run
 * against those paths: whether a file exists, which database client library is mapped into this
 * process, and the sampling rate a configuration file yields. LayoutFor only composes paths and
 * checks none of them, so a caller pairs its results with FileExists.
 */
#include "tools/host/install_layout.h"

#include "platform/catalogue.h"
#include "platform/paths.h"
#include "support/config_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace host {

// The catalogue is placed relative to the executable's directory; every other entry is placed
// relative to the library's directory.
InstallLayout LayoutFor(const std::string &libraryPath) {
    const std::string libDir = platform::DirectoryOf(libraryPath);
    const std::string binDir = platform::DirectoryOf(platform::ExecutablePath());
    InstallLayout layout;
    layout.catalogue = platform::JoinPath(binDir, "../dat/pt_mon_dbgauge_msgs") +
                       platform::kCatalogueExtension;
    layout.configuration = platform::JoinPath(libDir, "../dat/monitors/dbgauge.cfg");
    layout.clientLibrary = libDir + "/liboci.so";
    layout.clientFallback = libDir + "/libociw32.so";
    // A set, non-empty DBGAUGE_REGISTRY replaces the registry root; an unset or empty one falls
    // back to <lib>/../etc/registry.
    const char *root = std::getenv("DBGAUGE_REGISTRY");
    const std::string registry = (root && *root) ? platform::NormalizePath(root)
                                                 : platform::JoinPath(libDir, "../etc/registry");
    layout.registryKey = registry + "/HKEY_LOCAL_MACHINE/SOFTWARE/ORACLE";
    layout.viewsScript = platform::JoinPath(libDir, "../share/dbgauge/sql/dbgauge_views.sql");
    return layout;
}

bool FileExists(const std::string &path) {
    struct stat info {};
    // Any entry stat can reach counts, a directory included; a missing or unreachable path gives
    // false.
    return stat(path.c_str(), &info) == 0;
}

// Each mapping's path runs from its first '/' to the end of the line, and the first path ending in
// either client name wins. The result is "" when none matches or the maps file cannot be read.
std::string LoadedClientLibrary() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        std::string_view path(line.c_str() + slash);
        for (std::string_view name : {"/liboci.so", "/libociw32.so"}) {
            if (path.size() >= name.size() && path.substr(path.size() - name.size()) == name)
                return std::string(path);
        }
    }
    return {};
}

int ConfiguredSamplingRate(const std::string &configuration) {
    ConfigResults results;
    ReadMonitorSettingsOfFile(configuration, results);
    return results.samplingRate();
}

} // namespace host
