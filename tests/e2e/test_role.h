// A login role of a test against the throwaway server, member of pg_monitor, with a
// schema of its own name that is first on its search path, so that its tables shadow the
// views of that name. Created anew (dropped first) by the constructor.
#pragma once

#include "tests/pgoci/test_support.h"

#include <string>
#include <vector>

namespace e2e {

struct Role {
    std::string name;
    std::string password = "pw-browse";
    explicit Role(std::string roleName, std::string rolePassword = "pw-browse")
        : name(std::move(roleName)), password(std::move(rolePassword)) {
        std::string quoted;
        for (char c : password)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        pgoci_test::adminExecute("DROP SCHEMA IF EXISTS " + name + " CASCADE");
        pgoci_test::adminExecute("DROP ROLE IF EXISTS " + name);
        pgoci_test::adminExecute("CREATE ROLE " + name + " LOGIN PASSWORD '" + quoted +
                                 "' IN ROLE pg_monitor");
        pgoci_test::adminExecute("CREATE SCHEMA " + name + " AUTHORIZATION " + name);
    }
    // Creates a table in the role's schema, owned by the role, and fills it.
    void Table(const std::string &table, const std::string &columns,
               const std::vector<std::string> &rows = {}) const {
        const std::string qualified = name + ".\"" + table + "\"";
        pgoci_test::adminExecute("CREATE TABLE " + qualified + " (" + columns + ")");
        pgoci_test::adminExecute("ALTER TABLE " + qualified + " OWNER TO " + name);
        for (const auto &row : rows)
            pgoci_test::adminExecute("INSERT INTO " + qualified + " VALUES (" + row + ")");
    }
    std::vector<std::string> Login() const {
        return {"login", name, password, pgoci_test::server()->connect};
    }
};

} // namespace e2e
