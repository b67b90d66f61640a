/*
 * Tests --measure statements on a session of their own, logging on lazily at the first Check and
 * reusing that session afterwards. cancelled_ and cancellable_ let Cancel, from another thread,
 * break a logon or statement in flight; lock_ keeps End from releasing the connection while Cancel
 * is using it.
 */
#include "tools/run/statement_check.h"

#include "oracle/client_binding.h"
#include "oracle/counter_query.h"
#include "oracle/oracle_connection.h"
#include "oracle/standalone_client.h"

namespace watch {

// Destroyed in reverse order: the session logs off before the client is unloaded and the
// catalogue released.
struct StatementCheck::Session {
    CatalogueUse catalogue;
    InstalledClient client;
    std::unique_ptr<OracleConnection> connection;

    explicit Session(const std::string &clientDirectory) : client(clientDirectory) {}
};

StatementCheck::StatementCheck(std::string clientDirectory, LogonFields logon)
    : clientDirectory_(std::move(clientDirectory)), logon_(std::move(logon)) {}

StatementCheck::~StatementCheck() { End(); }

void StatementCheck::End() {
    {
        platform::LockGuard guard(lock_);
        // Cleared under the lock before the session goes, so Cancel cannot reach a connection
        // being released.
        cancellable_ = nullptr;
    }
    session_.reset();
}

std::string StatementCheck::LogOn() {
    auto session = std::make_unique<Session>(clientDirectory_);
    if (!session->catalogue.registered())
        return session->catalogue.FailureText();
    std::string error;
    if (LoadOracleDll(error) < 0)
        return error;
    InitOciOnce();
    session->connection =
        std::make_unique<OracleConnection>(logon_.user, logon_.password, logon_.server);
    session_ = std::move(session);
    {
        // Where Cancel finds it before it logs on, so that a logon that hangs is
        // cancelled too.
        platform::LockGuard guard(lock_);
        cancellable_ = session_->connection.get();
    }
    // Checked after cancellable_ is published: a Cancel before this point set the flag, one after
    // it breaks the connect.
    if (cancelled_)
        return "";
    session_->connection->OracleConnect(error);
    return error;
}

std::string StatementCheck::Check(const std::string &name, const std::string &valueString) {
    if (cancelled_)
        return "";
    if (!session_ && logonFailure_.empty())
        logonFailure_ = LogOn();
    if (!logonFailure_.empty() || cancelled_)
        return cancelled_ ? "" : logonFailure_;
    const std::string refusal =
        TestCounterQuery(*session_->connection, name, valueString.substr(1));
    // After Cancel the result is "", whatever the test gave.
    return cancelled_ ? "" : refusal;
}

void StatementCheck::Cancel() {
    cancelled_ = true;
    platform::LockGuard guard(lock_);
    if (cancellable_ != nullptr && gFuncs.my_obreak != nullptr)
        gFuncs.my_obreak(cancellable_->logonArea());
}

} // namespace watch
