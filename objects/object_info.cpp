/*
 * Gives the shared behaviour of the performance objects: list access that loads through the
 * virtual loaders, a name index built with the counter list, and configuration reads through the
 * sources. It also holds the free functions that create, find, query and destroy the objects of a
 * list. BuildValueString is where an object's statement and the rate setting meet to form a value
 * string.
 */
#include "objects/object_info.h"

#include "objects/custom_object.h"
#include "objects/statistics_objects.h"
#include "support/config_file.h"
#include "support/errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

CObjectInfo::CObjectInfo(std::string name, const ObjectSources &sources)
    : name_(std::move(name)), sources_(sources) {}

CObjectInfo::~CObjectInfo() = default;

bool CObjectInfo::CanMeasure(const std::string &, const std::string &) { return true; }

const std::vector<std::string> &CObjectInfo::Counters() {
    if (!countersLoaded_)
        LoadCounters();
    return counters_;
}

const std::vector<std::string> &CObjectInfo::Instances() {
    if (!instancesLoaded_)
        LoadInstances();
    return instances_;
}

// Counters() runs first so the index is built before it is searched. When loading fails, the list
// and the index are both empty and the result is 0, equal to the size.
size_t CObjectInfo::CounterPosition(std::string_view counter) {
    const std::vector<std::string> &counters = Counters();
    const auto found = counterIndex_.find(counter);
    return found == counterIndex_.end() ? counters.size() : found->second;
}

void CObjectInfo::DropLists() {
    countersLoaded_ = false;
    // The index holds views into the names of counters_, so it is emptied together with the list
    // it points into.
    counterIndex_.clear();
    counters_.clear();
    instancesLoaded_ = false;
    instances_.clear();
}

bool CObjectInfo::IsRateCounter(const std::string &counter) const {
    return sources_.Config().isRate(counter);
}

std::string CObjectInfo::ReadSetting(const std::string &section, const char *key,
                                     size_t limit) const {
    // The extra byte leaves room for the terminating NUL of a value of limit characters. The
    // result is read up to the first NUL.
    std::vector<char> value(limit + 1, '\0');
    ReadConfigString(sources_.Store(), sources_.Config().path(), key, section.c_str(),
                     value.data(), value.size(), "");
    return value.data();
}

int CObjectInfo::ReadSettingInt(const std::string &section, const char *key, int fallback) const {
    return ReadConfigInt(sources_.Store(), sources_.Config().path(), key, section.c_str(),
                         fallback);
}

int CObjectInfo::SectionCount(const char *countKey) const {
    return ReadSectionCount(sources_.Store(), sources_.Config().path(), countKey);
}

bool CObjectInfo::Refuse(const std::string &text) const {
    sources_.Errors().ReportError(text.c_str());
    return false;
}

void CObjectInfo::SetCounters(std::vector<std::string> counters) {
    // Emptied before counters_ is replaced, since its views point into the old names. For ["a",
    // "b", "a"] the index holds a->0 and b->1.
    counterIndex_.clear();
    counters_ = std::move(counters);
    counterIndex_.reserve(counters_.size());
    // emplace keeps the first position of a name that occurs twice.
    for (size_t i = 0; i < counters_.size(); ++i)
        counterIndex_.emplace(counters_[i], i);
    countersLoaded_ = true;
}

void CObjectInfo::SetInstances(std::vector<std::string> instances) {
    instances_ = std::move(instances);
    instancesLoaded_ = true;
}

CObjectInfo *CreateObjectInfo(ObjectList &objects, const char *typeName,
                              const ObjectSources &sources) {
    // A null type name becomes "", which matches no type and is reported as undefined.
    const std::string_view type = typeName != nullptr ? typeName : "";
    std::unique_ptr<CObjectInfo> object;
    if (type == "V$SYSSTAT")
        object = std::make_unique<CVSYSSTATInfo>(sources);
    else if (type == "V$SESSTAT")
        object = std::make_unique<CVSESSTATInfo>(sources);
    else if (type == "CUSTOM")
        object = std::make_unique<CCUSTOMInfo>(sources);
    if (!object) {
        sources.Errors().ReportError("Undefined object type");
        return nullptr;
    }
    objects.push_back(std::move(object));
    return objects.back().get();
}

CObjectInfo *FindObjectInfo(const ObjectList &objects, std::string_view name) {
    for (const auto &object : objects) {
        if (object && object->name() == name)
            return object.get();
    }
    return nullptr;
}

bool BuildValueString(const ObjectList &objects, const char *object, const char *counter,
                      const char *instance, char *dst, size_t len) {
    CObjectInfo *info = FindObjectInfo(objects, object != nullptr ? object : "");
    if (info == nullptr) {
        if (dst != nullptr)
            dst[0] = '\0';
        return false;
    }
    const std::string counterName = counter != nullptr ? counter : "";
    const std::string statement =
        info->GetValueQuery(counterName, instance != nullptr ? instance : "");
    // The mode character comes first. A CUSTOM counter that is not configured still yields a value
    // string, "1ERROR" unless the configuration marks it as a rate.
    std::string value = info->IsRateCounter(counterName) ? "2" : "1";
    value += statement;
    // With len 5 and value "1SELECT VALUE ...", dst receives "1SELE" with its NUL in dst[5].
    const size_t kept = std::min(len, value.size());
    std::memcpy(dst, value.data(), kept);
    dst[kept] = '\0';
    return true;
}

void DestroyObjects(ObjectList &objects) {
    // Each object is reset in list order before the list is cleared, since clear alone does not
    // fix the order in which elements are destroyed.
    for (auto &object : objects)
        object.reset();
    objects.clear();
}
