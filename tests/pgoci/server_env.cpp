/*
 * Reads the key=value file named by DBGAUGE_TEST_PG into a function-static Server and hands out
 * its address. The file is parsed again on each call until one parse yields a non-empty connect
 * string; after that the cached Server is returned without reading. monitorConninfo combines that
 * Server's host, port, database and monitor credentials into a libpq connection string.
 */
#include "server_env.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace pgoci_test {

const Server *server() {
    static Server s;
    static bool loaded = false;
    // A failed read leaves loaded false, so the next call tries the file again.
    if (loaded) return &s;
    const char *env = std::getenv("DBGAUGE_TEST_PG");
    if (!env || !*env) return nullptr;
    std::ifstream in(env);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        // Splits at the first '=', so values may themselves contain '='; lines without one are
        // skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::string path = env;
    // "/tmp/pg/server.env" gives "/tmp/pg"; with no slash, rfind yields npos and the whole path is
    // kept.
    s.dir = path.substr(0, path.rfind('/'));
    s.host = values["DBGAUGE_PG_HOST"];
    s.port = values["DBGAUGE_PG_PORT"];
    s.database = values["DBGAUGE_PG_DATABASE"];
    s.connect = values["DBGAUGE_PG_CONNECT"];
    s.bareDatabase = values["DBGAUGE_PG_BARE_DATABASE"];
    s.bareConnect = values["DBGAUGE_PG_BARE_CONNECT"];
    s.adminUser = values["DBGAUGE_PG_ADMIN_USER"];
    s.adminPassword = values["DBGAUGE_PG_ADMIN_PASSWORD"];
    s.monitorUser = values["DBGAUGE_PG_MONITOR_USER"];
    s.monitorPassword = values["DBGAUGE_PG_MONITOR_PASSWORD"];
    s.dataDir = values["DBGAUGE_PG_DATA"];
    // Keys absent from the file read as empty strings through operator[].
    if (s.connect.empty()) return nullptr;
    loaded = true;
    return &s;
}

std::string monitorConninfo(const Server &s) {
    return "host=" + s.host + " port=" + s.port + " dbname=" + s.database +
           " user=" + s.monitorUser + " password=" + s.monitorPassword;
}

} // namespace pgoci_test
