// Where the monitored database's statistics views come from, as the tools report it: the
// views installed in the schema dbgauge, or read by the database client itself from the
// server's statistics because nothing is installed. Learnt through the monitor with one
// statement that asks the session's own search path, as the client does at logon.
#pragma once

#include "tools/host/library.h"

#include <string>

namespace host {

enum class ViewsMode {
    Unknown,   // the statement failed (failure says why)
    Installed, // V$SYSSTAT is the view of the schema dbgauge
    Outdated,  // the schema dbgauge was installed by an older script: the client answers
    Shadowed,  // V$SYSSTAT is another relation earlier on the search path
    Answered,  // nothing of that name: the client reads the server's statistics
};

ViewsMode ReadViewsMode(MonitorLibrary &library, const std::string &logonString,
                        std::string &failure);

// "installed in schema dbgauge", "not installed; read from the server's statistics by the
// client", ...: the text after "statistics views: ".
std::string ViewsModeText(ViewsMode mode, const std::string &failure);

// The one word of the mode for scripts: "installed", "outdated", "shadowed", "client" or
// "unknown".
const char *ViewsModeWord(ViewsMode mode);

} // namespace host
