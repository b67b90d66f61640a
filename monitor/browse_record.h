// Turning a picked measurement into the BrowseRecord that the host keeps.
#pragma once

#include "include/dbgauge.h"
#include "objects/object_info.h"

#include <string>

class ConfigResults;
struct BrowseState;

// The online presentation name: catalogue message -95004 (a rate counter, isRate) or
// -95005 (any other) of "counter (object instance)", cut to 511 characters. Whether the
// counter is a rate is decided once per record by its caller, with the value string.
std::string PresentationName(bool isRate, const std::string &object, const std::string &counter,
                             const std::string &instance);

// The configured description of counter, or the default description (message -95003).
std::string DescriptionOf(const ConfigResults &config, const std::string &counter);

// Fills every field of record from the picked-measurement key: the value string, the
// presentation name, the description, the browse's logon string, the constant 3, the
// logon string of the connection in use (empty when none is in use) and the rate flag.
void BuildBrowseRecord(BrowseRecord &record, const std::string &key, const BrowseState &browse,
                       const ObjectList &objects, const ConfigResults &config);
