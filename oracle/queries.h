// Single-value queries. Each call opens its own cursor, runs the statement unchanged and
// closes the cursor; nothing is prepared or kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class OracleConnection;

inline constexpr size_t kQueryErrorSize = 1024;
inline constexpr int kValueTextSize = 30;

// What running one single-value statement delivered: the value text (preset to "2.2",
// which a fetch that delivers nothing leaves), its indicator, the cursor's rc after the
// define and after the fetch, and the client's text for a failed fetch.
struct FetchedValue {
    char text[kValueTextSize] = "2.2";
    int16_t indicator = 0;
    long defineRc = 0;
    long fetchRc = 0;
    std::string clientError;
};

// Column 1 of row 1 as a 32-bit integer, or -1 when no value was fetched (failed
// statement, no row, NULL). Reports no error.
int SingleIntQuery(OracleConnection &connection, const char *statement);

// Column 1 of row 1 as a double. On failure errorBuffer (kQueryErrorSize bytes) receives
// the client's error text, or message -95017 for a NULL value; on success it is left as
// it was. The value is always converted from the fetched text, which is preset to "2.2":
// a failed fetch therefore yields 2.2 with its error text.
// FetchQueryValue, then ReportQueryValue.
double GetQueryValue(OracleConnection &connection, char *errorBuffer, const char *statement);

// Runs the statement on its own cursor and keeps what it delivered; writes no trace.
void FetchQueryValue(OracleConnection &connection, const char *statement, FetchedValue &out);

// What GetQueryValue makes of a fetched value: its trace lines, the error text (the
// client's for a failed fetch, message -95017 for NULL) into errorBuffer, and the number.
double ReportQueryValue(const FetchedValue &fetched, char *errorBuffer, const char *statement);
