/*
 * Fills the three counter attributes of one measurement from the performance objects and the
 * configuration, so prepared counters carry the same texts that browsing writes.
 */
#include "xml/measurement_describer.h"

#include "monitor/browse_record.h"
#include "support/config_file.h"

CounterAttributes ObjectDescriber::Describe(const std::string &object, const std::string &counter,
                                            const std::string &instance,
                                            const std::string &description) const {
    CounterAttributes attributes;
    attributes.description = description.empty() ? DescriptionOf(config_, counter) : description;
    // One byte more than the kValueStringMax length that BuildValueString is given.
    char valueString[kValueStringMax + 1];
    BuildValueString(objects_, object.c_str(), counter.c_str(), instance.c_str(), valueString,
                     kValueStringMax);
    attributes.id = valueString;
    attributes.onlinePresentationName =
        PresentationName(config_.isRate(counter), object, counter, instance);
    return attributes;
}
