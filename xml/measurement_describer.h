// Counter preparation's view of the monitor: value strings from the performance objects,
// display names and descriptions from the configuration, the same texts that browsing
// writes into its records.
#pragma once

#include "objects/object_info.h"
#include "xml/xml_document.h"

class ConfigResults;

class ObjectDescriber final : public MeasurementDescriber {
public:
    ObjectDescriber(const ObjectList &objects, const ConfigResults &config)
        : objects_(objects), config_(config) {}

    // The value string (at most 511 characters; empty for an object that does not
    // exist), the display name, and the description: description itself, or the
    // counter's configured or default description when it is empty.
    CounterAttributes Describe(const std::string &object, const std::string &counter,
                               const std::string &instance,
                               const std::string &description) const override;

private:
    const ObjectList &objects_;
    const ConfigResults &config_;
};
