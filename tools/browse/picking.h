// Picking measurements by name as a controller's browse dialog does: BrowseMonitor, whose
// host callback logs on, reads what the database offers, checks every pick against it
// and, when all are listed, reports each with MeasurementAdded.
#pragma once

#include "tools/browse/session.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace browse {

struct PickOutcome {
    enum class Status {
        Picked,        // records holds one record per pick, in the order of picks
        Unlisted,      // a pick names what the database does not list; nothing was added
        BrowseFailed,  // the browse itself failed (the logon, or reading the lists):
                       // browseFailure holds the monitor's text
        Failed,        // the monitor refused a pick or returned no record for one
    };
    Status status = Status::Failed;
    std::vector<std::string> messages; // why, one text per problem, for a person
    std::string browseFailure;
    std::vector<PickedRecord> records;
};

// Runs the browse through work (the BrowseWork that InitMonitor was given) with exports
// bound to the initialised library. When a pick is not listed, server (when set) is asked
// once, after the browse, for the server's name that the texts give ("PostgreSQL 13.23";
// see CheckPicks).
PickOutcome PickInOrder(const host::BrowseExports &exports, BrowseWork &work,
                        const std::vector<std::string> &picks, const std::string &logonString,
                        const std::function<std::string()> &server = {});

// The record of a pick among BrowseMonitor's records, whose presentation names hold
// "COUNTER (OBJECT INSTANCE)" (records may come back in any order): the name that begins
// with that text, so that a counter whose name ends another's ("commits", "user commits")
// is not taken for it. Nothing when no name does.
std::optional<size_t> RecordOfPick(const std::vector<PickedRecord> &records,
                                   const std::string &pick);

} // namespace browse
