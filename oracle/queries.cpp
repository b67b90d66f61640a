/*
 * Runs single-value statements, each on a cursor of its own opened from the connection's logon
 * area. SingleIntQuery fetches an integer and returns it without reporting any error.
 * GetQueryValue fetches text and hands it to FinishQueryValue, which writes the error text and
 * trace lines and converts the text to a double. ReportQueryValue applies the same finish to a
 * value fetched elsewhere, so both paths give the same traces and errors.
 */
#include "oracle/queries.h"

#include "oracle/cursor.h"
#include "oracle/oracle_connection.h"
#include "platform/c_locale.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// What GetQueryValue makes of a fetched value after its entry trace line: the error text,
// the remaining trace lines and the number.
double FinishQueryValue(const FetchedValue &fetched, char *errorBuffer, const char *statement) {
    if (fetched.fetchRc != 0)
        CopyBounded(errorBuffer, fetched.clientError.c_str(), kQueryErrorSize);
    else if (fetched.indicator == -1)
        FormatCatalogueMessage(errorBuffer, static_cast<int>(kQueryErrorSize), msg::kValueIsNull);
    TracePrint("gFuncs.my_odefin=%ld gFuncs.my_oexfet=%ld\n", fetched.defineRc, fetched.fetchRc);
    char valueText[kValueTextSize];
    // A copy with its last byte forced to NUL keeps the conversion inside the buffer even when the
    // fetched text fills it.
    std::memcpy(valueText, fetched.text, kValueTextSize);
    valueText[kValueTextSize - 1] = '\0';
    // Converted in the C locale so that '.' is the decimal point whatever the process locale.
    const double value = platform::StrtodInCLocale(valueText);
    TraceLeave("GetQueryValue", "count=%g query='%s'\n", value, statement);
    return value;
}

} // namespace

int SingleIntQuery(OracleConnection &connection, const char *statement) {
    // Preset to -1, which is returned when the fetch writes no value.
    int32_t result = -1;
    int16_t indicator = 0;
    TraceEnter("SingleIntQuery", nullptr);
    int defineResult = 0;
    int fetchResult = 0;
    {
        Cursor cursor(connection.logonArea());
        gFuncs.my_oparse(cursor.area(), statement, -1, 1, 1);
        defineResult = gFuncs.my_odefin(cursor.area(), 1, &result, sizeof result,
                                        OCI_EXT_INTEGER, 0, &indicator, nullptr, -1, -1,
                                        nullptr, nullptr);
        fetchResult = gFuncs.my_oexfet(cursor.area(), 1, 0, 0);
        TracePrint("gFuncs.my_odefin=%ld gFuncs.my_oexfet=%ld\n", static_cast<long>(defineResult),
                   static_cast<long>(fetchResult));
        // A NULL value must not count as a value, whatever the client left in the buffer.
        if (indicator == -1) result = -1;
    }
    TraceLeave("SingleIntQuery", "count=%ld query='%s'\n", static_cast<long>(result), statement);
    return result;
}

double GetQueryValue(OracleConnection &connection, char *errorBuffer, const char *statement) {
    // Entered before the statement runs, so that what the server says while it runs (its
    // notices) is traced inside the call.
    TraceEnter("GetQueryValue", nullptr);
    FetchedValue fetched;
    FetchQueryValue(connection, statement, fetched);
    return FinishQueryValue(fetched, errorBuffer, statement);
}

void FetchQueryValue(OracleConnection &connection, const char *statement, FetchedValue &out) {
    Cursor cursor(connection.logonArea());
    // Deferred 1 postpones the parse to the fetch, so a bad statement shows up in fetchRc.
    gFuncs.my_oparse(cursor.area(), statement, -1, 1, 1);
    gFuncs.my_odefin(cursor.area(), 1, out.text, kValueTextSize, OCI_EXT_STRING, 0,
                     &out.indicator, nullptr, -1, -1, nullptr, nullptr);
    // The rc fields are read from the cursor after each step rather than from the calls' return
    // values.
    out.defineRc = cursor.rc();
    gFuncs.my_oexfet(cursor.area(), 1, 0, 0);
    out.fetchRc = cursor.rc();
    if (out.fetchRc != 0) {
        char clientText[kQueryErrorSize] = "";
        gFuncs.my_oerhms(connection.logonArea(), static_cast<int>(out.fetchRc), clientText,
                         static_cast<int>(kQueryErrorSize));
        clientText[kQueryErrorSize - 1] = '\0';
        out.clientError = clientText;
    }
}

double ReportQueryValue(const FetchedValue &fetched, char *errorBuffer, const char *statement) {
    TraceEnter("GetQueryValue", nullptr);
    return FinishQueryValue(fetched, errorBuffer, statement);
}
