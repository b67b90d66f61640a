// Item names of the alternate API. An item names one measurement as
//
//   OBJECT/COUNTER/INSTANCE
//
// with the names as the browse document lists them; the instance is empty (the name ends
// with "/") for an object without instances. Instance names hold "/" themselves
// ("1/db1", "38/alice/host1/psql") and counter names may, so a name is not split blindly:
// it is matched against the objects' loaded lists. Where two readings both name a
// counter and an instance, the one with the longer counter name is taken.
#pragma once

#include "objects/object_info.h"

#include <optional>
#include <string>
#include <string_view>

namespace tss {

struct ItemMeasurement {
    std::string object;
    std::string counter;
    std::string instance;
};

// The measurement that name designates, or nothing. Lists not loaded yet are loaded.
std::optional<ItemMeasurement> ResolveItemName(const ObjectList &objects, std::string_view name);

// The failure text of an item whose name designates no measurement.
std::string UnresolvedItemText(std::string_view name);

} // namespace tss
