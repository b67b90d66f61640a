// Catalogue messages as the installed catalogue words them, for the expectations of the
// end-to-end tests (E2E_PREFIX names the installed prefix).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace e2e {

// Message id with %1.. replaced by args.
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
