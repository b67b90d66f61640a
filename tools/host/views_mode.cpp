// Where the statistics views come from, read with one statement through the monitor.
#include "tools/host/views_mode.h"

#include "tools/host/one_value.h"

#include <cmath>

namespace host {

namespace {

// The names are in string literals, which the client reads as text: it answers no view
// in this statement, so the statement sees the database as it is. An installation whose
// schema does not carry this script's layout mark is answered by the client, as at logon.
constexpr const char *kValueString =
    "1SELECT CASE WHEN pg_catalog.to_regclass('\"v$sysstat\"') IS NULL THEN 0 "
    "WHEN pg_catalog.to_regclass('\"v$sysstat\"') = "
    "pg_catalog.to_regclass('dbgauge.\"v$sysstat\"') THEN CASE WHEN "
    "pg_catalog.obj_description(pg_catalog.to_regnamespace('dbgauge'), 'pg_namespace') IS "
    "DISTINCT FROM '" DBGAUGE_VIEWS_LAYOUT "' THEN 3 ELSE 1 END ELSE 2 END";
constexpr const char *kName = "dbgauge: statistics views";

} // namespace

ViewsMode ReadViewsMode(MonitorLibrary &library, const std::string &logonString,
                        std::string &failure) {
    const auto value = PullOneValue(library, {kName, kValueString, logonString}, failure);
    if (!value)
        return ViewsMode::Unknown;
    switch (std::lround(*value)) {
    case 0: return ViewsMode::Answered;
    case 1: return ViewsMode::Installed;
    case 2: return ViewsMode::Shadowed;
    case 3: return ViewsMode::Outdated;
    default: return ViewsMode::Unknown;
    }
}

std::string ViewsModeText(ViewsMode mode, const std::string &failure) {
    switch (mode) {
    case ViewsMode::Installed: return "installed in schema dbgauge";
    case ViewsMode::Outdated:
        return "installed in schema dbgauge by an older dbgauge, so read from the server's "
               "statistics by the client; run the views script again to use them";
    case ViewsMode::Shadowed:
        return "V$SYSSTAT is a relation of a schema before dbgauge on the search path";
    case ViewsMode::Answered:
        return "not installed; read from the server's statistics by the client";
    case ViewsMode::Unknown: break;
    }
    return "unknown (" + (failure.empty() ? std::string("no value") : failure) + ")";
}

const char *ViewsModeWord(ViewsMode mode) {
    switch (mode) {
    case ViewsMode::Installed: return "installed";
    case ViewsMode::Outdated: return "outdated";
    case ViewsMode::Shadowed: return "shadowed";
    case ViewsMode::Answered: return "client";
    case ViewsMode::Unknown: break;
    }
    return "unknown";
}

} // namespace host
