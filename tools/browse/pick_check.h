// Checking picks against what the database offers before anything is activated: a pick
// whose object, counter or instance is not listed would only fail in every cycle.
#pragma once

#include "tools/browse/catalogue_tree.h"

#include <string>
#include <vector>

namespace browse {

// One text per pick that names something the tree does not hold, in the order of picks,
// each saying which part is unknown and offering the nearest names; empty when every
// pick is listed. A pick that is not OBJECT/COUNTER/INSTANCE gets a text too. The
// statistics of the V$ objects are the server's, which differ between its versions: an
// unknown one is "not a statistic of V$SYSSTAT on this server (SERVER)", where server
// names it ("PostgreSQL 13.23"; left out when "").
std::vector<std::string> CheckPicks(const std::vector<ObjectEntry> &tree,
                                    const std::vector<std::string> &picks,
                                    const std::string &server = "");

} // namespace browse
