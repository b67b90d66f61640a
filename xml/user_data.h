// The logon values of a document's monitor-data block, as a logon string.
#pragma once

#include <string>

// Reads userName, password and serverName from the monitor-data block of text
// (PerformanceMonitor/monitorData/prop, absent ones empty) in a document of its own and
// writes them as a logon string (at most 1024 characters). False, with the document's
// error text in error, when the text does not load or a query fails.
bool ReadUserData(const char *text, std::string &logon, std::string &error);
