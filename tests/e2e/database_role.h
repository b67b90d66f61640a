// Helpers of the end-to-end tests against the throwaway server: a role of the test whose
// own tables shadow the views, and the installed catalogue's texts.
#pragma once

#include "tests/pgoci/test_support.h"

#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// A login role of the test, member of pg_monitor, with a schema of its own name that is
// first on its search path, so that its tables shadow the views of that name.
struct Role {
    std::string name;
    std::string password;
    explicit Role(std::string roleName, std::string rolePassword = "pw-browse")
        : name(std::move(roleName)), password(std::move(rolePassword)) {
        pgoci_test::adminExecute("DROP SCHEMA IF EXISTS " + name + " CASCADE");
        pgoci_test::adminExecute("DROP ROLE IF EXISTS " + name);
        pgoci_test::adminExecute("CREATE ROLE " + name + " LOGIN PASSWORD '" + password +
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
    // The browse probe's step that logs this role on.
    std::vector<std::string> Login() const {
        return {"login", name, password, pgoci_test::server()->connect};
    }
};

// Catalogue message id with %1.. replaced by args, as the installed catalogue words it.
inline std::string Message(int id, const std::vector<std::string> &args = {}) {
    std::ifstream in(std::string(E2E_PREFIX) + "/dat/pt_mon_dbgauge_msgs.msg");
    const std::string key = std::to_string(id) + "\t";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string text = line.substr(key.size()), out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
                const size_t arg = static_cast<size_t>(text[++i] - '1');
                out += arg < args.size() ? args[arg] : "";
            } else {
                out += text[i];
            }
        }
        return out;
    }
    return "";
}

} // namespace e2e
