/*
 * Checks each pick against the catalogue tree that a browse read, giving one text per problem in
 * the order of picks. The parts are checked in turn: the pick's form, then its object, then its
 * counter, then its instance. A part is only looked up once the part before it was found, so each
 * pick gives at most one text. An unknown name gets a hint from NearestNames over the names listed
 * at that level. An unknown counter of a V$ object is worded as a server statistic and may name
 * the server.
 */
#include "tools/browse/pick_check.h"

#include "tools/browse/nearest_names.h"
#include "tools/browse/session.h"

#include <algorithm>

namespace browse {

namespace {

// Builds 'pick "P": no WHAT "NAME"' and appends "; " and the hint only when NearestNames found a
// name close enough; "pick "X/a/b": no object "X"" with no near name stays as it is.
std::string Unknown(const std::string &pick, const std::string &what, const std::string &name,
                    const std::vector<std::string> &known) {
    std::string text = "pick \"" + pick + "\": no " + what + " \"" + name + "\"";
    const std::string hint = DidYouMean(NearestNames(name, known));
    return hint.empty() ? text : text + "; " + hint;
}

// An unknown counter: the statistics of a V$ object are the server's, which differ
// between its versions; the others are the configuration's.
std::string UnknownCounter(const std::string &pick, const std::string &object,
                           const std::string &name, const std::vector<std::string> &known,
                           const std::string &server) {
    // rfind at position 0 is a prefix test: "V$SYSSTAT" takes the server wording, while any other
    // object falls back to Unknown with "counter of OBJECT named".
    if (object.rfind("V$", 0) != 0)
        return Unknown(pick, "counter of " + object + " named", name, known);
    std::string text = "pick \"" + pick + "\": \"" + name + "\" is not a statistic of " + object +
                       " on this server" + (server.empty() ? "" : " (" + server + ")");
    const std::string hint = DidYouMean(NearestNames(name, known));
    return hint.empty() ? text : text + "; " + hint;
}

} // namespace

std::vector<std::string> CheckPicks(const std::vector<ObjectEntry> &tree,
                                    const std::vector<std::string> &picks,
                                    const std::string &server) {
    // Gathered once, so every unknown object in picks is offered the same candidates.
    std::vector<std::string> objectNames;
    for (const ObjectEntry &object : tree)
        objectNames.push_back(object.name);
    std::vector<std::string> problems;
    for (const std::string &pick : picks) {
        struct {
            std::string object, counter, instance;
        } parts;
        if (!ParsePick(pick, parts.object, parts.counter, parts.instance)) {
            problems.push_back("pick \"" + pick + "\" is not OBJECT/COUNTER/INSTANCE");
            continue;
        }
        // The match is exact and case-sensitive, but NearestNames ignores case, so "v$sysstat" is
        // refused and offered "V$SYSSTAT" as the only answer.
        const auto object = std::find_if(tree.begin(), tree.end(), [&](const ObjectEntry &entry) {
            return entry.name == parts.object;
        });
        if (object == tree.end()) {
            problems.push_back(Unknown(pick, "object", parts.object, objectNames));
            continue;
        }
        // These names serve both the membership test and the hint of an unknown counter.
        std::vector<std::string> counterNames;
        for (const CounterEntry &counter : object->counters)
            counterNames.push_back(counter.name);
        if (std::find(counterNames.begin(), counterNames.end(), parts.counter) ==
            counterNames.end()) {
            problems.push_back(
                UnknownCounter(pick, object->name, parts.counter, counterNames, server));
            continue;
        }
        // Reached only when object and counter are both listed; the instance must be one the
        // object listed, with the object's instances as hint candidates.
        if (std::find(object->instances.begin(), object->instances.end(), parts.instance) ==
            object->instances.end())
            problems.push_back(Unknown(pick, "instance of " + object->name + " named",
                                       parts.instance, object->instances));
    }
    // Empty when every pick parsed and named only listed parts.
    return problems;
}

} // namespace browse
