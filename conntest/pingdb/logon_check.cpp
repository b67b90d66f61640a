/*
 * Runs one logon the way the monitor does and returns its failure text, or "" when it works. It
 * registers the message catalogue, names the client library in <bin>/../lib, loads and checks that
 * client, and initialises OCI. Then it connects with the three fields, and the first step that
 * fails ends the check.
 */
#include "conntest/pingdb/logon_check.h"

#include "oracle/client_binding.h"
#include "oracle/oracle_connection.h"
#include "oracle/standalone_client.h"
#include "platform/paths.h"

namespace pingdb {

std::string CheckLogon(const LogonFields &logon) {
    CatalogueUse catalogue;
    if (!catalogue.registered())
        return catalogue.FailureText();
    // The client library of the installation, <bin>/../lib.
    InstalledClient client(
        platform::JoinPath(platform::DirectoryOf(platform::ExecutablePath()), "../lib"));
    std::string error;
    if (LoadOracleDll(error) < 0 || !IsOracleInstalled(error))
        return error;
    InitOciOnce();
    OracleConnection connection(logon.user, logon.password, logon.server);
    connection.OracleConnect(error);
    return error;
}

} // namespace pingdb
