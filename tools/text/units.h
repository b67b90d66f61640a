// The unit of a measurement, read off its name as the statistics name it ("database size
// (bytes)", "redo write time (ms)"), so that the views can show bytes as bytes.
#pragma once

#include <string>
#include <string_view>

namespace watch {

enum class Unit { Count, Bytes, Milliseconds };

// The unit of a watched measurement from its name (a pick "OBJECT/COUNTER/INSTANCE" or a
// name of the user's own): "(bytes)" or "redo size" are bytes, "(ms)" milliseconds,
// anything else a count.
Unit UnitOfMeasurement(std::string_view name);

// The unit as a label: "bytes", "ms" or "" for a count; with "/s" appended for a rate.
std::string UnitLabel(Unit unit, bool perSecond);

// The unit as a name for files read by scripts: "count", "bytes" or "ms", with "/s"
// appended for a rate ("count/s", "bytes/s").
std::string UnitName(Unit unit, bool perSecond);

} // namespace watch
