// The oracle component's tests against the real client: main() loads the message
// catalogue and binds the staged client library (gFuncs) before the tests run and unloads
// it afterwards.
#pragma once

#include <string>

namespace oracle_test {

// The monitoring role of the throwaway server as a connect string, user and password.
struct MonitorLogon {
    std::string server, user, password;
};

// Null when DBGAUGE_TEST_PG names no server.
const MonitorLogon *Monitor();

} // namespace oracle_test
