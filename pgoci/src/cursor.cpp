/*
 * Drives a cursor through parse, define, describe and execute-and-fetch on its session, reporting
 * each step's error number in the data area's rc and to the session. A parse takes the statement
 * from the session's cache and either checks it with EXPLAIN, leaving the column description to be
 * fetched when describe first asks, or prepares and describes it at once. Definitions are kept by
 * column position and applied only when rows arrive: complete copies up to the asked number of
 * rows into the defined buffers as integers or null-terminated strings. The result of each run
 * becomes the description, so a later describe needs no round trip.
 */
#include "cursor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "errors.h"
#include "function_code.h"
#include "type_codes.h"

namespace pgoci {

namespace {

// Converts one value text to a signed integer of the buffer's width (1, 2, 4 or 8
// bytes), cutting any fraction towards zero.
int storeInteger(const char *text, uint8_t *buffer, int length) {
    // The whole text must be consumed and NaN is refused: "12x" is an invalid number, while "-3.7"
    // truncates to -3 and "inf" fails every fits check and counts as an overflow.
    char *end = nullptr;
    errno = 0;
    long double value = std::strtold(text, &end);
    if (end == text || *end != '\0' || std::isnan(value)) return kInvalidNumber;
    value = std::trunc(value);
    // The bounds are compared as long double so that the check happens before the narrowing cast;
    // for a 1-byte buffer, "127.9" becomes 127 and fits, while "200" overflows.
    auto fits = [value](auto type) {
        using T = decltype(type);
        return value >= static_cast<long double>(std::numeric_limits<T>::min()) &&
               value <= static_cast<long double>(std::numeric_limits<T>::max());
    };
    switch (length) {
    case 1: {
        if (!fits(int8_t{})) return kIntegerOverflow;
        int8_t v = static_cast<int8_t>(value);
        std::memcpy(buffer, &v, sizeof v);
        return 0;
    }
    case 2: {
        if (!fits(int16_t{})) return kIntegerOverflow;
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(buffer, &v, sizeof v);
        return 0;
    }
    case 4: {
        if (!fits(int32_t{})) return kIntegerOverflow;
        int32_t v = static_cast<int32_t>(value);
        std::memcpy(buffer, &v, sizeof v);
        return 0;
    }
    // define accepts integer lengths of only 1, 2, 4 or 8, so this case stores the 8-byte form.
    default: {
        if (!fits(int64_t{})) return kIntegerOverflow;
        int64_t v = static_cast<int64_t>(value);
        std::memcpy(buffer, &v, sizeof v);
        return 0;
    }
    }
}

} // namespace

// rc is set even to 0, so a call that succeeds clears an earlier error in the area; only nonzero
// errors are noted on the session.
int Cursor::finish(OciDataArea &area, int error, const std::string &message) {
    area.rc = static_cast<uint16_t>(error);
    if (error) session_->noteError(error, errorText(error, message));
    return error;
}

int Cursor::failWith(OciDataArea &area, const Outcome &outcome) {
    // A negative offset means the server gave no position; a larger one is clamped to 16 bits, so
    // 70000 is stored as 65535.
    if (outcome.errorOffset >= 0)
        area.parseErrorOffset = static_cast<uint16_t>(std::min(outcome.errorOffset, 0xFFFF));
    return finish(area, outcome.error, outcome.message);
}

int Cursor::parse(OciDataArea &area, std::string_view statement, bool deferred) {
    // The description and definitions of the previous statement are dropped, so rows of the new
    // statement are never written into buffers that were defined for the old one.
    statement_ = session_->parsed(statement);
    description_.reset();
    definitions_.clear();
    area.rowsProcessed = 0;
    area.parseErrorOffset = 0;
    const StatementKind &kind = statement_->kind;
    area.functionCode = static_cast<uint16_t>(kind.functionCode);
    // A deferred parse stops before any round trip, with only the function code set.
    if (deferred) return finish(area, 0);

    // Parse and analyse without executing. EXPLAIN (which plans but does not run the
    // statement) parses, analyses and checks the privileges in one round trip and one
    // transaction on the server, whose commit counts show what the monitor costs; its
    // columns are described when they are first asked for. A statement that EXPLAIN does
    // not take is prepared and described.
    Session::Call call(*session_);
    if (kind.explainable) {
        Outcome explained = session_->explain(*statement_);
        if (explained.error) return failWith(area, explained);
        return finish(area, 0);
    }
    Outcome described = session_->prepareAndDescribe(*statement_);
    if (described.error) return failWith(area, described);
    description_ = std::move(described.result);
    return finish(area, 0);
}

int Cursor::define(OciDataArea &area, int position, const ColumnDefinition &definition) {
    if (position < 1) return finish(area, kBeyondSelectList);
    // A position beyond the select list is not caught here, because the columns may not be known
    // yet; deliverRows refuses it before writing anything.
    if (!definition.buffer || definition.length <= 0) return finish(area, kMissingParameter);
    bool integerOk = definition.externalType == kExternalInteger &&
                     (definition.length == 1 || definition.length == 2 ||
                      definition.length == 4 || definition.length == 8);
    if (!integerOk && definition.externalType != kExternalString)
        return finish(area, kInconsistentTypes,
                      "external type " + std::to_string(definition.externalType) +
                          " with length " + std::to_string(definition.length) +
                          " is not supported");
    // A second define of the same position replaces the first.
    definitions_[position] = definition;
    return finish(area, 0);
}

int Cursor::describe(OciDataArea &area, int position, ColumnDescription &out) {
    if (!statement_) return finish(area, kInvalidCursor, "no statement was parsed");
    // After an EXPLAIN parse no description is held yet, so the statement is prepared and
    // described now.
    if (!description_) {
        Session::Call call(*session_);
        Outcome described = session_->prepareAndDescribe(*statement_);
        if (described.error) return failWith(area, described);
        description_ = std::move(described.result);
    }
    const PGresult *d = description_.get();
    if (position < 1 || position > PQnfields(d)) return finish(area, kBeyondSelectList);
    int column = position - 1;
    Oid type = PQftype(d, column);
    int modifier = PQfmod(d, column);
    out.dbType = static_cast<int16_t>(externalTypeCode(type));
    out.name = PQfname(d, column);
    describeSize(type, modifier, PQfsize(d, column), out.dbSize, out.precision, out.scale);
    out.displaySize = out.dbSize;
    out.nullOk = 1;
    return finish(area, 0);
}

int Cursor::deliverRows(const PGresult *result, unsigned rows) {
    int firstError = 0;
    int fields = PQnfields(result);
    // Every defined position is checked before any buffer is touched, so a position past the
    // result's columns leaves all buffers as they were.
    for (const auto &[position, def] : definitions_)
        if (position > fields) return kBeyondSelectList;
    for (unsigned row = 0; row < rows; ++row) {
        for (const auto &[position, def] : definitions_) {
            int column = position - 1;
            // Row r of a column lands at buffer + r * length.
            uint8_t *target = def.buffer + static_cast<size_t>(row) * def.length;
            int16_t indicator = 0;
            uint16_t returnLength = 0;
            int code = 0;
            if (PQgetisnull(result, row, column)) {
                indicator = -1;
                // Without an indicator array a null cannot be reported other than as an error.
                if (!def.indicators) code = kNullFetched;
            } else {
                const char *value = PQgetvalue(result, row, column);
                size_t length = static_cast<size_t>(PQgetlength(result, row, column));
                if (def.externalType == kExternalInteger) {
                    code = storeInteger(value, target, def.length);
                    returnLength = code ? 0 : static_cast<uint16_t>(def.length);
                } else {
                    // One byte is kept for the terminator: with length 8 and a 10-byte value, 7
                    // bytes are copied, returnLength is 7, indicator is 10 and the code is
                    // kTruncated.
                    size_t room = static_cast<size_t>(def.length) - 1;
                    size_t copied = std::min(length, room);
                    std::memcpy(target, value, copied);
                    target[copied] = '\0';
                    returnLength = static_cast<uint16_t>(std::min<size_t>(copied, 0xFFFF));
                    if (copied < length) {
                        code = kTruncated;
                        indicator = static_cast<int16_t>(std::min<size_t>(length, 0x7FFF));
                    }
                }
            }
            if (def.indicators) def.indicators[row] = indicator;
            if (def.returnLengths) def.returnLengths[row] = returnLength;
            if (def.returnCodes) def.returnCodes[row] = static_cast<uint16_t>(code);
            // A bad value does not stop delivery; the first error found is the one returned.
            if (code && !firstError) firstError = code;
        }
    }
    return firstError;
}

int Cursor::executeAndFetch(OciDataArea &area, unsigned rows, bool exact) {
    if (!statement_) {
        area.rowsProcessed = 0;
        return finish(area, kInvalidCursor, "no statement was parsed");
    }
    Outcome outcome;
    {
        Session::Call call(*session_);
        outcome = std::move(session_->run({statement_.get()}).front());
    }
    return complete(area, std::move(outcome), rows, exact);
}

int Cursor::complete(OciDataArea &area, Outcome outcome, unsigned rows, bool exact) {
    area.rowsProcessed = 0;
    if (outcome.error) return failWith(area, outcome);
    const PGresult *result = outcome.result.get();
    // A statement without a result set reports the count from the server's command tag, and an
    // empty tag gives 0.
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        const char *count = PQcmdTuples(const_cast<PGresult *>(result));
        area.rowsProcessed = static_cast<uint32_t>(std::strtoul(count, nullptr, 10));
        // Rows were asked for, but the statement has no result set to fetch them from (an
        // empty statement, only a comment, SET, an INSERT without RETURNING, ...): that is
        // a failed fetch, never a fetch that leaves the buffers as they were.
        if (rows > 0) return finish(area, kNotAQuery, "the statement returns no rows to fetch");
        return finish(area, 0);
    }
    unsigned available = static_cast<unsigned>(PQntuples(result));
    // With 5 rows available and 2 asked for, 2 are delivered, and an exact fetch then fails with
    // kTooManyRows; asking for 0 rows delivers nothing and never raises kNoRow.
    unsigned delivered = std::min(available, rows);
    int error = deliverRows(result, delivered);
    if (error == kBeyondSelectList) {
        // The result still becomes the description, so describe can report the real column count
        // without another round trip.
        description_ = std::move(outcome.result);
        return finish(area, error);
    }
    area.rowsProcessed = delivered;
    if (rows > 0 && available == 0) error = kNoRow;
    else if (exact && available > rows) error = kTooManyRows;
    description_ = std::move(outcome.result);
    return finish(area, error);
}

} // namespace pgoci
