// The test a statement passes before it is sampled as a counter: it parses, it is a query,
// it has exactly one column, of a numeric type, and it gives exactly one row. The monitor
// runs it on a custom counter's query when the counter is picked; the reference host runs
// it on a statement of its own before it activates it.
#pragma once

#include <string>

class OracleConnection;

// Runs the test on an open session (the statement runs once; its cursor is closed on
// every path). "" when the statement passes; else the catalogue's text of what is wrong,
// naming the counter: -95007 (does not parse: the offset and the client's text), -95008
// (not a query), -95009 (more than one column), -95010 (not a number: the type code),
// -95011 (no row) or -95012 (more than one row).
std::string TestCounterQuery(OracleConnection &connection, const std::string &counter,
                             const std::string &query);
