/*
 * Derives a measurement's unit from markers in its name, and turns a unit into a label.
 */
#include "tools/text/units.h"

namespace watch {

Unit UnitOfMeasurement(std::string_view name) {
    if (name.find("(bytes)") != std::string_view::npos ||
        name.find("redo size") != std::string_view::npos)
        return Unit::Bytes;
    if (name.find("(ms)") != std::string_view::npos)
        return Unit::Milliseconds;
    return Unit::Count;
}

std::string UnitLabel(Unit unit, bool perSecond) {
    std::string label = unit == Unit::Bytes ? "bytes" : unit == Unit::Milliseconds ? "ms" : "";
    if (perSecond)
        label += "/s";
    return label;
}

std::string UnitName(Unit unit, bool perSecond) {
    const std::string label = UnitLabel(unit, perSecond);
    // A count has no label of its own, so a plain count is named count and a count per second
    // count/s.
    return label.empty() || label[0] == '/' ? "count" + label : label;
}

} // namespace watch
