// The files a run writes at its end (--csv, --chart, --report), checked before the run so
// that an unwritable path is a usage error, not a run's work lost.
#pragma once

#include <string>

namespace watch {

// True when path can be written: an existing file that may be opened for writing, or a
// new file that may be created in its directory (created and removed again, so that no
// empty file stays behind). False with the reason otherwise.
bool CanWrite(const std::string &path, std::string &reason);

// True when the name ends in ".svg" (in any case): the chart is drawn as SVG only, and a
// name that asks for another format (run.png) would get SVG under it.
bool IsSvgName(const std::string &path);

} // namespace watch
