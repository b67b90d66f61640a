// The parts of platform/paths.h that are the same on every system: the module's directory
// and the lexical work on '/' paths.
#include "platform/paths.h"

#include <vector>

namespace platform {

std::string ModuleDirectory() {
    const std::string path = ModulePath();
    // If ExecutablePath is empty too, DirectoryOf("") gives ".".
    return path.empty() ? DirectoryOf(ExecutablePath()) : DirectoryOf(path);
}

std::string DirectoryOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // "/lib.so" yields "/" rather than an empty directory.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string NormalizePath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // With "<=", the text after the last slash is visited too; it is empty when the path ends in
    // '/'. pos then passes the size and the loop ends.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // With nothing left to pop, a relative path keeps its "..", while at an absolute root
            // it is dropped. For example, "../a/../.." goes [".."], ["..","a"], [".."],
            // ["..",".."] and gives "../..".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    if (parts.empty())
        return absolute ? "/" : ".";
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    return result;
}

std::string JoinPath(std::string_view base, std::string_view relative) {
    std::string joined(base);
    joined += '/';
    // Only relative has '\' turned into '/'; base is copied as it is.
    for (char c : relative)
        joined += (c == '\\') ? '/' : c;
    return NormalizePath(joined);
}

} // namespace platform
