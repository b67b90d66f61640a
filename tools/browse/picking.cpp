/*
 * Runs one browse whose callback reads the tree, checks every pick and adds each pick through
 * MeasurementAdded only when all of them are listed. The outcome is then sorted into a status,
 * messages and records. The work lambda captures this function's locals by reference, which is why
 * work is cleared as soon as RunBrowse returns. Picked records are found by RecordOfPick, one per
 * pick, in the order of picks.
 */
#include "tools/browse/picking.h"

#include "tools/browse/catalogue_tree.h"
#include "tools/browse/pick_check.h"

namespace browse {

PickOutcome PickInOrder(const host::BrowseExports &exports, BrowseWork &work,
                        const std::vector<std::string> &picks, const std::string &logonString,
                        const std::function<std::string()> &server) {
    PickOutcome result;
    std::vector<std::string> refused;
    std::vector<ObjectEntry> tree;
    work.exports = &exports;
    // Runs inside HostCallback only after SetLoginInfo succeeded; on a failed logon tree and
    // messages stay empty and the browse outcome carries the error.
    work.work = [&] {
        tree = ReadTree(exports, {});
        // Checked first without the server's name, because asking for it runs a statement and so
        // waits until the browse has ended.
        result.messages = CheckPicks(tree, picks);
        if (!result.messages.empty())
            return;
        for (const std::string &pick : picks) {
            std::string object, counter, instance;
            // Every pick has already passed CheckPicks here, so it parses.
            ParsePick(pick, object, counter, instance);
            // A nonzero return counts as a refusal; the loop goes on, so every refused pick is
            // named.
            if (exports.MeasurementAdded(object.c_str(), counter.c_str(), instance.c_str()) != 0)
                refused.push_back("the monitor refused the pick \"" + pick + "\"");
        }
    };
    const BrowseOutcome outcome = RunBrowse(exports, logonString);
    // The lambda refers to this call's locals, which end on return, and HostCallback returns early
    // while exports is null.
    work.exports = nullptr;
    work.work = nullptr;
    // A failed browse wins over any other outcome.
    if (outcome.result != 0) {
        result.status = PickOutcome::Status::BrowseFailed;
        result.browseFailure = outcome.message;
        return result;
    }
    if (!result.messages.empty()) {
        // Named once the browse has ended: reading the server's version runs a statement.
        result.messages = CheckPicks(tree, picks, server ? server() : "");
        result.status = PickOutcome::Status::Unlisted;
        return result;
    }
    // Refusals leave status at its default, Failed.
    if (!refused.empty()) {
        result.messages = refused;
        return result;
    }
    // One missing record fails the whole outcome: the records are cleared and only that pick is
    // named.
    for (const std::string &pick : picks) {
        const auto record = RecordOfPick(outcome.records, pick);
        if (!record) {
            result.messages = {"the monitor returned no measurement for \"" + pick + "\""};
            result.records.clear();
            return result;
        }
        result.records.push_back(outcome.records[*record]);
    }
    result.status = PickOutcome::Status::Picked;
    return result;
}

std::optional<size_t> RecordOfPick(const std::vector<PickedRecord> &records,
                                   const std::string &pick) {
    std::string object, counter, instance;
    if (!ParsePick(pick, object, counter, instance))
        return std::nullopt;
    // "V$SYSSTAT/user commits/total" gives "user commits (V$SYSSTAT total)"; the first record
    // whose name begins with this text is taken.
    const std::string joined = counter + " (" + object + " " + instance + ")";
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].presentationName.rfind(joined, 0) == 0)
            return i;
    }
    return std::nullopt;
}

} // namespace browse
