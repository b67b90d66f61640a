/*
 * Answers the CUSTOM object's questions by reading the configuration file on every call. The count
 * key gives how many Custom<j> sections exist, and a counter is found by scanning for the first
 * section whose Name matches; its Query is the statement. CanMeasure checks a counter in a fixed
 * order: it must be configured, short enough, have a session in use, and pass a test run of its
 * query.
 */
#include "objects/custom_object.h"

#include "oracle/counter_query.h"
#include "support/config_file.h"
#include "support/message_ids.h"
#include "support/message_text.h"

#include <cstdio>
#include <vector>

namespace {

constexpr size_t kNameLimit = 512;
constexpr size_t kTestTextLimit = 1024;

// j = 2 gives "Custom2".
std::string SectionName(int j) {
    char section[512];
    std::snprintf(section, sizeof section, "Custom%d", j);
    return section;
}

} // namespace

bool CCUSTOMInfo::FindQuery(const std::string &counter, size_t limit, std::string &query) const {
    const int m = SectionCount("CustomCounters");
    for (int j = 0; j < m; ++j) {
        const std::string section = SectionName(j);
        if (ReadSetting(section, "Name", limit) == counter) {
            query = ReadSetting(section, "Query", limit);
            return true;
        }
    }
    return false;
}

void CCUSTOMInfo::LoadCounters() {
    std::vector<std::string> names;
    // A section without a Name key still adds an empty counter, so counter position j stays equal
    // to section j.
    const int m = SectionCount("CustomCounters");
    for (int j = 0; j < m; ++j)
        names.push_back(ReadSetting(SectionName(j), "Name", kNameLimit));
    SetCounters(std::move(names));
}

void CCUSTOMInfo::LoadInstances() {
    char name[kMessageBufferSize];
    FormatCatalogueMessage(name, sizeof name, msg::kCustomInstanceName);
    SetInstances({name});
}

std::string CCUSTOMInfo::GetValueQuery(const std::string &counter, const std::string &) {
    Counters(); // the lazy-loading contract: slot 0 loads the counters when needed
    std::string query;
    return FindQuery(counter, kNameLimit, query) ? query : "ERROR";
}

bool CCUSTOMInfo::CanMeasure(const std::string &counter, const std::string &) {
    std::string query;
    // The query is read with the larger limit so that the length check sees a query of up to 1024
    // characters, and the refusal states its real length rather than one cut at 512.
    if (!FindQuery(counter, kTestTextLimit, query))
        return Refuse("Custom counter \"" + counter +
                      "\" is not configured: no Custom section of dbgauge.cfg has this Name.");
    if (query.size() > kStatementMax)
        return Refuse("The query of custom counter \"" + counter + "\" is " +
                      std::to_string(query.size()) + " characters long; a measurement's "
                      "statement holds at most " + std::to_string(kStatementMax) +
                      ". Shorten the query (a view can hold a long one).");
    OracleConnection *connection = ConnectionInUse();
    if (connection == nullptr)
        return Refuse("Custom counter \"" + counter +
                      "\" cannot be tested: no database session is in use (log on with "
                      "SetLoginInfo first).");
    const std::string refusal = TestCounterQuery(*connection, counter, query);
    if (!refusal.empty())
        return Refuse(refusal);
    return true;
}
