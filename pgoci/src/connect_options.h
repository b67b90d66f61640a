// The libpq parameters of a logon: the connect string (host[:port][/database], a libpq
// connection string or URI, or empty for libpq's defaults), user, password, and the
// client's defaults (connect time-out, application_name, keep-alives, no GSS encryption),
// plus the time-outs that each session sets at logon.
#pragma once

#include <string>
#include <vector>

namespace pgoci {

// Defaults, overridable by the environment (seconds).
constexpr int kDefaultConnectTimeoutSeconds = 10;
constexpr double kDefaultStatementTimeoutSeconds = 10;
constexpr double kDefaultLockTimeoutSeconds = 2;
constexpr const char *kConnectTimeoutEnv = "PGOCI_CONNECT_TIMEOUT";
// libpq's own variable: the connect time-out when the client's is not set.
constexpr const char *kLibpqConnectTimeoutEnv = "PGCONNECT_TIMEOUT";
constexpr const char *kStatementTimeoutEnv = "PGOCI_STATEMENT_TIMEOUT";
constexpr const char *kLockTimeoutEnv = "PGOCI_LOCK_TIMEOUT";

struct ConnectOptions {
    std::vector<std::string> keywords;
    std::vector<std::string> values;
    std::vector<std::string> secrets; // passwords to keep out of every error text
    std::string error;                // a connect string that cannot be read

    // Null-terminated arrays for PQconnectdbParams (valid while this object lives).
    std::vector<const char *> keywordArray() const;
    std::vector<const char *> valueArray() const;
};

ConnectOptions buildConnectOptions(const std::string &user, const std::string &password,
                                   const std::string &connectString);

// The time-outs a session sets at logon unless it already has its own, in milliseconds:
// the environment's value (seconds, fractions allowed, 0 disables) or the default.
long statementTimeoutMillis();
long lockTimeoutMillis();

} // namespace pgoci
