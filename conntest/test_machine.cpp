// TestMachine: tests a logon string in the child program pingdb, beside the host's
// executable, and turns the child's verdict into a result and a text.
//
// The test shares nothing with the rest of the library: no lock, no session, no database
// call in the host's process. It blocks the calling thread until the child ends, at most
// for the test's time limit, after which the child is killed. Two tests may run at once
// on different threads.
#include "include/dbgauge.h"

#include "conntest/section_protocol.h"
#include "oracle/logon_string.h"
#include "platform/child_process.h"
#include "platform/os_functions.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

// Tries a later tick when a section of the same name exists (another test of this
// process in the same millisecond).
constexpr int kNameAttempts = 16;

int Fail(char *errorText, int errorTextSize, const std::string &text) {
    CopyBounded(errorText, text.c_str(), errorTextSize);
    return -1;
}

int FailWith(char *errorText, int errorTextSize, int id) {
    FormatCatalogueMessage(errorText, errorTextSize, id);
    return -1;
}

// pingdb in the directory of the host's executable; empty when that cannot be named.
std::string ChildPath() {
    const std::string executable = platform::ExecutablePath();
    if (executable.empty())
        return {};
    std::string path = platform::JoinPath(executable, "..\\pingdb");
    return path.size() < PATH_MAX ? path : std::string();
}

struct Section {
    std::string mappingName;
    std::unique_ptr<platform::SharedSection> memory;
};

Section CreateSection(std::string &error) {
    const unsigned long tick = os_millisec_from_start_of_run();
    Section section;
    for (int attempt = 0; attempt < kNameAttempts && !section.memory; ++attempt) {
        section.mappingName = conntest::SectionMappingName(tick + attempt, getpid());
        section.memory =
            platform::SharedSection::Create(section.mappingName, conntest::kSectionSize, error);
    }
    return section;
}

int RunTest(const char *logonString, char *errorText, int errorTextSize) {
    const std::string childPath = ChildPath();
    if (childPath.empty())
        return FailWith(errorText, errorTextSize, msg::kChildPathFailed);

    // The logon is read whole, as activation reads it: a string that is not three whole
    // fields is refused here rather than tested as some other logon.
    const char *logon = logonString != nullptr ? logonString : "";
    LogonFields fields;
    if (!ReadLogonFields(logon, fields))
        return Fail(errorText, errorTextSize,
                    "The connection test cannot run: the logon string is not well formed "
                    "(each of server, user and password must be written as KEY=LENGTH VALUE).");
    const size_t length = std::strlen(logon);
    if (length >= conntest::kSectionSize)
        return Fail(errorText, errorTextSize,
                    "The connection test cannot run: the logon string is " +
                        std::to_string(length) + " bytes long, and at most " +
                        std::to_string(conntest::kSectionSize - 1) +
                        " can be handed to the connection test program (pingdb).");

    std::string error;
    Section section = CreateSection(error);
    if (!section.memory)
        return Fail(errorText, errorTextSize,
                    "The connection test cannot hand the logon to its program (pingdb): " +
                        error + ".");
    conntest::WriteRequest(section.memory->data(), logon);

    // Declared after the section: a child still running is killed before the section
    // goes.
    platform::ChildProcess child;
    if (!child.Start(childPath, {childPath, section.mappingName}, error)) {
        TraceText(error.c_str());
        return FailWith(errorText, errorTextSize, msg::kChildStartFailed);
    }
    int exitCode = -1;
    switch (child.Wait(conntest::TestTimeLimit(), exitCode, error)) {
    case platform::ChildWait::TimedOut:
        child.Kill();
        TracePrint("TestMachine: %s was stopped at the time limit\n", childPath.c_str());
        return FailWith(errorText, errorTextSize, msg::kChildTimedOut);
    case platform::ChildWait::Failed:
        TraceText(error.c_str());
        return FailWith(errorText, errorTextSize, msg::kChildWaitFailed);
    case platform::ChildWait::Exited:
        break;
    }
    TracePrint("TestMachine: %s exited with %d\n", childPath.c_str(), exitCode);
    if (exitCode == 0)
        return 0;
    const std::string text = conntest::ReadFailureText(section.memory->data());
    return Fail(errorText, errorTextSize, text);
}

} // namespace

DBG_EXPORT int TestMachine(uintptr_t, const char *logonString, char *errorText,
                           int errorTextSize) {
    try {
        return RunTest(logonString, errorText, errorTextSize);
    } catch (const std::exception &e) {
        return Fail(errorText, errorTextSize,
                    std::string("The connection test could not be run: ") + e.what());
    } catch (...) {
        return Fail(errorText, errorTextSize, "The connection test could not be run.");
    }
}
