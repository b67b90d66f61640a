// The suite's case of the exported class: exception_host.exe, beside the suite, derives
// its own exception class from CPtBaseException and is linked against dbgauge.dll's
// import library; it finds the DLL under test through PATH, and its exit status says
// whether the class behaved.
#include "tests/windows/abi_suite.h"

#include <cstdio>
#include <cstdlib>

namespace abi {

namespace {

// The directory of this program, without the trailing separator.
std::string OwnDirectory() {
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, length < sizeof path ? length : 0);
    const size_t separator = text.find_last_of("\\/");
    return separator == std::string::npos ? "." : text.substr(0, separator);
}

void HostDerivesFromTheExportedClass(const Context &context, Check &check) {
    // The child inherits this environment: the DLL's directory first on PATH.
    const char *path = std::getenv("PATH");
    const std::string searched = context.library.directory + ";" + (path != nullptr ? path : "");
    SetEnvironmentVariableA("PATH", searched.c_str());
    const std::string program = OwnDirectory() + "\\exception_host.exe";
    std::string commandLine = "exception_host.exe";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::fflush(stdout);
    if (!check.True(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   0, nullptr, nullptr, &startup, &started),
                    program + " starts (system error " + std::to_string(GetLastError()) + ")"))
        return;
    CloseHandle(started.hThread);
    DWORD code = 99;
    check.Equal(WaitForSingleObject(started.hProcess, 30000), WAIT_OBJECT_0,
                "exception_host.exe ends within 30 s");
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    check.Equal(code, 0, "exception_host.exe's exit status (its faults are printed above)");
}

} // namespace

std::vector<Case> ExceptionCases() {
    return {
        {"exception: a host's class derived from CPtBaseException throws, copies and deletes",
         HostDerivesFromTheExportedClass},
    };
}

} // namespace abi
