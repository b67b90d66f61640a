// Performance objects whose lists are given instead of loaded from a database, over
// sources without a database: for the XML tests, the fuzz target and the benchmark.
#pragma once

#include "objects/object_info.h"
#include "objects/statistics_objects.h"
#include "support/config_file.h"
#include "support/errors.h"

#include <string>
#include <utility>
#include <vector>

namespace xml_test {

class OfflineSources final : public ObjectSources {
public:
    OracleConnection *ConnectionInUse() const override { return nullptr; }
    ConfigStore *Store() const override { return nullptr; }
    const ConfigResults &Config() const override { return config; }
    ErrorState &Errors() const override { return errors; }

    ConfigResults config;
    mutable ErrorState errors;
};

struct Lists {
    std::vector<std::string> counters;
    std::vector<std::string> instances;
};

// One of the statistics objects with its lists given.
template <typename Statistics> class Fed final : public Statistics {
public:
    Fed(const ObjectSources &sources, Lists lists)
        : Statistics(sources), lists_(std::move(lists)) {}
    void LoadCounters() override { this->SetCounters(lists_.counters); }
    void LoadInstances() override { this->SetInstances(lists_.instances); }

private:
    Lists lists_;
};

// An object of any name whose statement is "SELECT <counter> FROM <instance>".
class NamedObject final : public CObjectInfo {
public:
    NamedObject(std::string name, const ObjectSources &sources, Lists lists)
        : CObjectInfo(std::move(name), sources), lists_(std::move(lists)) {}
    std::string GetValueQuery(const std::string &counter, const std::string &instance) override {
        return "SELECT " + counter + " FROM " + instance;
    }
    void LoadCounters() override { SetCounters(lists_.counters); }
    void LoadInstances() override { SetInstances(lists_.instances); }

private:
    Lists lists_;
};

} // namespace xml_test
