/*
 * Loads the text in a document of its own, reads the three logon values with the monitor-data
 * query, and passes them to BuildLogonString as user, server, then password.
 */
#include "xml/user_data.h"

#include "oracle/logon_string.h"
#include "xml/xml_document.h"

bool ReadUserData(const char *text, std::string &logon, std::string &error) {
    XmlDocument document;
    LogonProperties values;
    if (!document.ReadLogonProperties(text, MonitorDataQueryBase(), values)) {
        error = document.lastError();
        return false;
    }
    char written[kLogonStringMax + 1];
    BuildLogonString(written, values.user.c_str(), values.server.c_str(), values.password.c_str());
    logon = written;
    return true;
}
