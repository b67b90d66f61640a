/*
 * Logs one session on through the bound client and checks that it can read the six views the
 * monitor samples. OracleConnect runs VerifyTables only after a successful logon, so error ends up
 * empty or holding one catalogue message: either the logon failure with the client's text, or the
 * list of unreadable views. The logon and host areas live in the object and are zeroed at
 * construction, and the destructor logs the session off.
 */
#include "oracle/oracle_connection.h"

#include "oracle/client_binding.h"
#include "oracle/connect_string_secrets.h"
#include "oracle/cursor.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// The views the monitor samples and lists, in the order they are checked.
const char *const kRequiredViews[] = {"V$SYSSTAT",  "V$SESSTAT", "V$STATNAME",
                                      "V$INSTANCE", "V$SESSION", "V$PROCESS"};

constexpr int kClientTextSize = 1024;

} // namespace

OracleConnection::OracleConnection(std::string user, std::string password, std::string server)
    : user_(std::move(user)), password_(std::move(password)), server_(std::move(server)) {
    std::memset(hostArea_, 0, sizeof hostArea_);
    std::memset(&logonArea_, 0, sizeof logonArea_);
}

OracleConnection::~OracleConnection() { gFuncs.my_ologof(&logonArea_); }

void OracleConnection::OracleConnect(std::string &error) {
    // No password reaches the trace: neither the password field nor one written into the
    // connect string.
    const std::string maskedServer = MaskConnectStringSecrets(server_);
    TraceEnter("OracleConnect", "user=%s passw=%s server=%s\n", user_.c_str(),
               password_.empty() ? "" : "********", maskedServer.c_str());
    std::memset(hostArea_, 0, sizeof hostArea_);
    // Lengths of -1 mark the three texts as NUL-terminated.
    const int result = gFuncs.my_olog(&logonArea_, hostArea_, user_.c_str(), -1,
                                      password_.c_str(), -1, server_.c_str(), -1, 0);
    TracePrint("gFuncs.my_olog: rc=%ld\n", static_cast<long>(result));
    if (result != 0) {
        char clientText[kClientTextSize] = "";
        // The failed olog left its error number in the logon area's rc.
        gFuncs.my_oerhms(&logonArea_, logonArea_.rc, clientText, kClientTextSize);
        FormatCatalogueMessage(MessageBuffer(), static_cast<int>(kMessageBufferSize),
                               msg::kLogonFailed, clientText);
        error = MessageBuffer();
        return;
    }
    VerifyTables(error);
}

void OracleConnection::VerifyTables(std::string &error) {
    Cursor cursor(&logonArea_);
    std::string missing;
    // All views are checked even after one fails, so the message names each unreadable one with a
    // space before each name, e.g. " V$SESSION V$PROCESS".
    for (const char *view : kRequiredViews) {
        if (!DoesTableExist(cursor.area(), view)) {
            missing += ' ';
            missing += view;
        }
    }
    if (missing.empty()) {
        error.clear();
        return;
    }
    FormatCatalogueMessage(MessageBuffer(), static_cast<int>(kMessageBufferSize),
                           msg::kViewsInaccessible, missing.c_str());
    error = MessageBuffer();
}

bool DoesTableExist(OciDataArea *cursor, const char *table) {
    TraceEnter("DoesTableExist", nullptr);
    const std::string statement = std::string("SELECT * FROM ") + table;
    // Deferred 0 parses at once, so a missing or unreadable view fails here without the statement
    // being executed.
    const int result = gFuncs.my_oparse(cursor, statement.c_str(), -1, 0, 1);
    TraceLeave("DoesTableExist", "rc=%ld, table=%s\n", static_cast<long>(result), table);
    return result == 0;
}
