// The bridge from the classic dialect's spellings that PostgreSQL does not read:
//   - '#' inside an unquoted identifier becomes "_no" (STATISTIC# -> STATISTIC_no,
//     which folds to statistic_no; SERIAL# -> serial_no);
//   - NVL( becomes COALESCE( (unqualified calls only).
// DUAL needs no rewriting: it is a view in the dbgauge schema, on the search path (or one
// the client answers, below).
// The statement is read as tokens: string literals, quoted identifiers, dollar-quoted
// text and comments pass through untouched. The bridge also notes where the statement
// reads a view that the client can answer itself (client_views.h): an unqualified name
// that no "." follows.
#pragma once

#include "client_views.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pgoci {

struct BridgedStatement {
    std::string text;
    // origin[i]: offset in the original statement of byte i of text (one extra entry
    // for the end), so that server error positions map back to the caller's text.
    std::vector<uint32_t> origin;
    // Each reference to a view the client can answer (unqualified, unquoted or quoted in
    // lower case, no "." after it), where it is in text, and the set of them all.
    struct ViewUse {
        size_t at = 0, length = 0;
        ViewSet view = 0;
        bool aliased = false; // an alias follows the name
    };
    std::vector<ViewUse> viewUses;
    ViewSet views = 0;

    // The 0-based offset in the original statement of the server's 1-based character
    // position in text.
    uint32_t originalOffset(int serverPosition) const;
};

BridgedStatement bridgeStatement(std::string_view statement);

// The statement with each reference to a view of `views` replaced by the view's query
// as `derivation` gives it, under the view's name (or the caller's alias): what the
// server runs when those views are not installed. Error positions inside a query map to
// the name it replaced.
BridgedStatement withAnsweredViews(const BridgedStatement &statement, ViewSet views,
                                   const ViewDerivation &derivation);

} // namespace pgoci
