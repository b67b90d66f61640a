/*
 * Resolves OBJECT/COUNTER/INSTANCE names against the objects' loaded lists. ResolveItemName picks
 * each object whose name followed by "/" begins the item name, and Resolve tries each later "/" as
 * the end of the counter, longest counter first.
 */
#include "tss/item_names.h"

#include <algorithm>

namespace tss {

namespace {

bool IsCounter(CObjectInfo &object, std::string_view counter) {
    // A counter is known when its position falls inside the counter list.
    return object.CounterPosition(counter) < object.Counters().size();
}

bool IsInstance(CObjectInfo &object, std::string_view instance) {
    const std::vector<std::string> &instances = object.Instances();
    return std::find(instances.begin(), instances.end(), instance) != instances.end();
}

// COUNTER/INSTANCE of object: every "/" is a possible end of the counter, the last one
// first (the longest counter).
std::optional<ItemMeasurement> Resolve(CObjectInfo &object, std::string_view rest) {
    const bool withInstances = !object.Instances().empty();
    for (size_t slash = rest.rfind('/'); slash != std::string_view::npos;
         slash = slash == 0 ? std::string_view::npos : rest.rfind('/', slash - 1)) {
        const std::string_view counter = rest.substr(0, slash);
        const std::string_view instance = rest.substr(slash + 1);
        // For "c/1/db1" with the instance "1/db1", the first try is counter "c/1" with instance
        // "db1"; if "db1" is not an instance, the next try is "c" with "1/db1".
        const bool instanceFits = withInstances ? IsInstance(object, instance) : instance.empty();
        if (instanceFits && IsCounter(object, counter))
            return ItemMeasurement{object.name(), std::string(counter), std::string(instance)};
        // Without instances only the last "/" can end the counter.
        if (!withInstances)
            break;
    }
    return std::nullopt;
}

} // namespace

std::optional<ItemMeasurement> ResolveItemName(const ObjectList &objects, std::string_view name) {
    for (const auto &object : objects) {
        const std::string &objectName = object->name();
        // The name must run past the object name, with "/" right after it, so "V$SYSSTATX/..."
        // does not match "V$SYSSTAT"; the first object in list order that resolves is the one
        // used.
        if (name.size() <= objectName.size() || name.substr(0, objectName.size()) != objectName ||
            name[objectName.size()] != '/')
            continue;
        if (auto found = Resolve(*object, name.substr(objectName.size() + 1)))
            return found;
    }
    return std::nullopt;
}

std::string UnresolvedItemText(std::string_view name) {
    return "The item \"" + std::string(name) +
           "\" names no measurement of this database. An item is named "
           "OBJECT/COUNTER/INSTANCE (the instance empty for an object without instances), "
           "each name exactly as the browse data lists it.";
}

} // namespace tss
