// The browse document of the alternate API: every object with its instances, and under
// each instance every counter of its object, as one text.
//
//   <browse_data>
//   <object  name="V$SYSSTAT">
//   \t<object  name="1/db1">
//   \t\t<counter  name="user commits" desc="..."></counter>
//   \t</object>
//   </object>
//   </browse_data>
//
// Element names carry two spaces before "name="; each line ends with a line feed; there
// is no XML declaration. An object without instances is its opening and closing line.
#pragma once

#include "objects/object_info.h"

#include <string>
#include <string_view>

class ConfigResults;

namespace tss {

// Appends text with '"', '&', '<' and '>' written as "&quot;", "&amp;", "&lt;" and
// "&gt;"; every other byte, the apostrophe included, is written as it is.
void AppendEscaped(std::string &out, std::string_view text);

// The document of the objects, in list order, with instances and counters in list order;
// lists not loaded yet are loaded first. With descriptions, each counter carries
// desc="..." with its configured description (or the default one).
std::string BuildBrowseDocument(const ObjectList &objects, const ConfigResults &config,
                                bool descriptions);

} // namespace tss
