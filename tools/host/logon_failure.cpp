/*
 * Counts as cannot-connect when any listed client error number or SQLSTATE appears anywhere in the
 * text, by plain substring search.
 */
#include "tools/host/logon_failure.h"

namespace host {

bool IsCannotConnect(const std::string &text) {
    for (const char *code : {"ORA-01017", "ORA-01005", "ORA-01033", "ORA-01045", "ORA-12154",
                             "ORA-12170", "ORA-12514", "ORA-12541", "ORA-12560", "28P01",
                             "28000", "3D000", "08001", "08006", "57P03"}) {
        if (text.find(code) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace host
