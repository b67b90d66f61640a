// The bridge from the classic dialect's spellings that PostgreSQL does not read:
//   - '#' inside an unquoted identifier becomes "_no" (STATISTIC# -> STATISTIC_no,
//     which folds to statistic_no; SERIAL# -> serial_no);
//   - NVL( becomes COALESCE( (unqualified calls only).
// DUAL needs no rewriting: it is a view in the dbgauge schema, on the search path.
// The statement is read as tokens: string literals, quoted identifiers, dollar-quoted
// text and comments pass through untouched. The bridge also notes which of the views the
// client can answer itself the statement reads (unqualified names), and where a WITH
// clause defining them goes.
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
    // The answerable views the statement names (unqualified, unquoted or quoted in lower
    // case); empty unless the statement is a query or a data change that a WITH clause can
    // lead (SELECT, WITH, VALUES, TABLE, INSERT, UPDATE, DELETE, or a parenthesised query).
    ViewSet views = 0;
    // Where the views' definitions go in text: before the statement's first token, or
    // after its own WITH (and RECURSIVE) when ownWith.
    size_t withAt = 0;
    bool ownWith = false;

    // The 0-based offset in the original statement of the server's 1-based character
    // position in text.
    uint32_t originalOffset(int serverPosition) const;
};

BridgedStatement bridgeStatement(std::string_view statement);

// The statement with the definitions of the views of `views` that it names placed before
// it (merged into its own WITH clause): what the server runs when those views are not
// installed. Error positions inside the definitions map to the statement's first token.
BridgedStatement withAnsweredViews(const BridgedStatement &statement, ViewSet views);

} // namespace pgoci
