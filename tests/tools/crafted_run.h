// Crafted runs for the tests of the chart and the report: series of samples at chosen
// times, and the texts of an SVG or HTML document read back with an XML parser.
#pragma once

#include "tools/run/sample_log.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace watch_test {

// 2025-12-12 12:00:00 UTC.
inline constexpr double kNoon = 1765540800;

// Sets the local time zone for the life of the object (POSIX TZ, e.g. "UTC0").
class LocalZone {
public:
    explicit LocalZone(const char *zone) {
        if (const char *old = std::getenv("TZ"))
            old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

inline watch::Sample Good(size_t measurement, double time, double value, bool rate = false) {
    watch::Sample s;
    s.measurement = measurement;
    s.time = time;
    s.value = value;
    s.isRate = rate;
    return s;
}

// A failed sample as the monitor reports it: a value of no meaning and a text.
inline watch::Sample Failed(size_t measurement, double time, const std::string &error) {
    watch::Sample s = Good(measurement, time, 2.2);
    s.failed = true;
    s.error = error;
    return s;
}

// The text of a node and all its descendants.
inline std::string TextOf(const pugi::xml_node &node) {
    std::string text;
    for (const pugi::xpath_node &n : node.select_nodes(".//text()"))
        text += n.node().value();
    return text;
}

} // namespace watch_test
