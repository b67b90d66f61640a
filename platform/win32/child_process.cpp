// The child process of platform/child_process.h on Windows: CreateProcessA with no
// handle inherited and its window hidden, waited for on its process handle.
#include "platform/child_process.h"

#include <windows.h>

namespace platform {

namespace {

// One argument quoted the way the C runtime's command-line parser reads it back: inside
// quotes, backslashes are literal unless they come before a quote, where they double.
std::string QuotedArgument(const std::string &argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE ProcessHandle(void *process) { return static_cast<HANDLE>(process); }

} // namespace

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string &path, const std::vector<std::string> &argv,
                         std::string &error) {
    if (pid_ > 0) {
        error = "a child is already running";
        return false;
    }
    std::string commandLine;
    for (const std::string &argument : argv)
        commandLine += (commandLine.empty() ? "" : " ") + QuotedArgument(argument);
    // The window the child would open (its console, when the host has none to share) is
    // hidden; no creation flags, so the child shares the host's console when there is one.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        error = path + ": cannot be started (system error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<pid_t>(started.dwProcessId);
    return true;
}

ChildWait ChildProcess::Wait(std::chrono::milliseconds limit, int &exitCode, std::string &error) {
    if (pid_ <= 0) {
        error = "no child is running";
        return ChildWait::Failed;
    }
    const auto ms = limit.count() < 0 ? 0 : limit.count();
    const DWORD waited = WaitForSingleObject(
        ProcessHandle(process_), ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms));
    if (waited == WAIT_TIMEOUT)
        return ChildWait::TimedOut;
    DWORD code = 0;
    ChildWait outcome = ChildWait::Exited;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(ProcessHandle(process_), &code)) {
        error = "cannot wait for the child (system error " + std::to_string(GetLastError()) + ")";
        outcome = ChildWait::Failed;
    }
    exitCode = static_cast<int>(code);
    CloseHandle(ProcessHandle(process_));
    process_ = nullptr;
    pid_ = -1;
    return outcome;
}

void ChildProcess::Kill() {
    if (pid_ <= 0)
        return;
    TerminateProcess(ProcessHandle(process_), 1);
    WaitForSingleObject(ProcessHandle(process_), INFINITE);
    CloseHandle(ProcessHandle(process_));
    process_ = nullptr;
    pid_ = -1;
}

} // namespace platform
