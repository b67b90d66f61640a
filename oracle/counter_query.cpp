/*
 * Tests a statement as a counter query by driving one cursor through parse, describe, define and a
 * single execute-and-fetch. It checks the client's return code after each step and turns the first
 * failure into a catalogue message naming the counter and the statement. ParseFailure adds the
 * client's error text and the parse offset, and Message formats into a fixed stack buffer returned
 * as a std::string.
 */
#include "oracle/counter_query.h"

#include "oracle/client_binding.h"
#include "oracle/cursor.h"
#include "oracle/oracle_connection.h"
#include "support/message_ids.h"
#include "support/message_text.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t kTestMessageSize = 2056;
constexpr int kClientErrorSize = 1124;

// Catalogue message id with its arguments.
template <typename... Args> std::string Message(int id, Args... args) {
    char text[kTestMessageSize];
    FormatCatalogueMessage(text, sizeof text, id, args...);
    return text;
}

// The parse's refusal: the offset of the error in the statement and the client's text.
std::string ParseFailure(OracleConnection &connection, Cursor &cursor, const char *name,
                         const char *statement) {
    char clientText[kClientErrorSize] = "";
    // Fetches the client's message for the cursor's return code through the logon area, into a
    // buffer that starts empty.
    gFuncs.my_oerhms(connection.logonArea(), cursor.rc(), clientText, sizeof clientText);
    char offset[16];
    std::snprintf(offset, sizeof offset, "%u", static_cast<unsigned>(cursor.parseErrorOffset()));
    return Message(msg::kCustomQueryParse, name, statement, static_cast<const char *>(offset),
                   static_cast<const char *>(clientText));
}

} // namespace

std::string TestCounterQuery(OracleConnection &connection, const std::string &counter,
                             const std::string &query) {
    const char *name = counter.c_str();
    const char *statement = query.c_str();
    // The cursor is closed when this scope ends, whichever way the test ends.
    Cursor cursor(connection.logonArea());
    gFuncs.my_oparse(cursor.area(), statement, -1, 0, 1);
    if (cursor.rc() != 0)
        return ParseFailure(connection, cursor, name, statement);
    if (cursor.functionCode() != OCI_FUNCTION_SELECT)
        return Message(msg::kCustomQueryNotSelect, name, statement);

    int32_t size = 0;
    int16_t type = 0;
    // Describing column 2 must fail with the beyond-select-list code, which proves there is at
    // most one column; only then is column 1 described for its type.
    gFuncs.my_odescr(cursor.area(), 2, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    if (cursor.rc() != OCI_RC_BEYOND_SELECT_LIST)
        return Message(msg::kCustomQueryColumns, name, statement);

    gFuncs.my_odescr(cursor.area(), 1, &size, &type, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    if (type != OCI_TYPE_NUMBER) {
        char code[16];
        std::snprintf(code, sizeof code, "%d", static_cast<int>(type));
        return Message(msg::kCustomQueryNotNumber, name, statement,
                       static_cast<const char *>(code));
    }

    int32_t value = 0;
    int16_t indicator = 0;
    // Column 1 goes into a 4-byte integer; the value and indicator are only targets for the fetch
    // and the test never reads them.
    gFuncs.my_odefin(cursor.area(), 1, &value, 4, OCI_EXT_INTEGER, 0, &indicator, nullptr, -1, -1,
                     nullptr, nullptr);
    // A single execute-and-fetch of one row, whose return code tells apart no row, more than one
    // row and a pass.
    gFuncs.my_oexfet(cursor.area(), 1, 0, 1);
    if (cursor.rc() == OCI_RC_NO_ROW)
        return Message(msg::kCustomQueryNoRow, name, statement);
    if (cursor.rc() == OCI_RC_TOO_MANY_ROWS)
        return Message(msg::kCustomQueryManyRows, name, statement);
    return "";
}
