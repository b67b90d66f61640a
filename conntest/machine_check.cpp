// TestMachine: tests a logon string in the child program pingdb, beside the host's
// executable, and turns the child's verdict into a result and a text.
//
// The test shares nothing with the rest of the library: no lock, no session, no database
// call in the host's process. It blocks the calling thread until the child ends, at most
// for the test's time limit, after which the child is killed. Any number of tests may run
// at once on different threads: each has its own section, under a name of its own.
//
// The logon is written into the section only after the child has mapped it and both
// sides have removed its name, so a host killed at any moment leaves nothing holding the
// logon under /dev/shm; the request region is wiped by the child as soon as it has the
// logon, and the whole section when the test ends. The text handed back is only ever the
// child's reply, from its own region, with every password of a connection string masked.
#include "include/dbgauge.h"

#include "conntest/section_protocol.h"
#include "oracle/connect_string_secrets.h"
#include "oracle/logon_string.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "support/host_boundary.h"
#include "support/message_ids.h"
#include "support/message_text.h"
#include "support/trace.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Names are unique by construction (process id and a counter); the random bits keep a
// name from being guessed or taken in advance. A taken name is retried with the next one.
constexpr int kNameAttempts = 16;

// While the child starts, its end or its mapping of the section is looked for this often
// at first, then less often.
constexpr std::chrono::milliseconds kFirstLook{1};
constexpr std::chrono::milliseconds kLongestLook{20};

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
    std::string path =
        platform::JoinPath(executable, "..\\" + platform::ProgramFileName("pingdb"));
    return path.size() < PATH_MAX ? path : std::string();
}

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (!platform::SystemRandom(&bits, sizeof bits))
        bits = static_cast<uint64_t>(Clock::now().time_since_epoch().count()) *
               0x9E3779B97F4A7C15ull;
    return bits;
}

std::string NextMappingName() {
    static std::atomic<unsigned long> counter{0};
    return conntest::SectionMappingName(getpid(), counter.fetch_add(1) + 1, RandomBits());
}

struct Section {
    std::string mappingName;
    std::unique_ptr<platform::SharedSection> memory;
};

Section CreateSection(std::string &error) {
    Section section;
    bool nameTaken = true;
    for (int attempt = 0; attempt < kNameAttempts && !section.memory && nameTaken; ++attempt) {
        section.mappingName = NextMappingName();
        section.memory = platform::SharedSection::Create(
            section.mappingName, conntest::kSectionSize, error, &nameTaken);
    }
    return section;
}

// Why a child that gave no text ended: a text when it did not end as a verdict does
// (before it had the logon, or by a signal); empty for a plain failure without a text.
std::string ChildEndText(int exitCode, bool tookLogon) {
    const std::string how = exitCode > 128
                                ? "was ended by signal " + std::to_string(exitCode - 128)
                                : "ended with exit code " + std::to_string(exitCode);
    if (!tookLogon) {
        std::string text = "The connection test program (pingdb) " + how +
                           " before it received the logon, so the logon was not tested.";
        if (exitCode == 127)
            text += " It could not be run: a library it needs may be missing.";
        return text;
    }
    if (exitCode > 128)
        return "The connection test program (pingdb) " + how +
               " before it gave a verdict, so the logon was not tested.";
    return {};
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
    // A logon that passed here but could never be activated would be a false promise.
    if (const size_t length = std::strlen(logon); length > kLogonStringMax)
        return Fail(errorText, errorTextSize,
                    "The connection test cannot run: " + LogonStringTooLongText(length));

    std::string error;
    Section section = CreateSection(error);
    if (!section.memory)
        return Fail(errorText, errorTextSize,
                    "The connection test cannot hand the logon to its program (pingdb): " +
                        error + ".");
    char *shared = section.memory->data();

    // Declared after the section: a child still running is killed before the section
    // goes.
    platform::ChildProcess child;
    if (!child.Start(childPath, {childPath, section.mappingName}, error)) {
        TraceText(error.c_str());
        return FailWith(errorText, errorTextSize, msg::kChildStartFailed);
    }
    const Clock::time_point deadline = Clock::now() + conntest::TestTimeLimit();
    const auto stopAtLimit = [&] {
        child.Kill();
        TracePrint("TestMachine: %s was stopped at the time limit\n", childPath.c_str());
        return FailWith(errorText, errorTextSize, msg::kChildTimedOut);
    };
    int exitCode = -1;
    bool ended = false;
    // Until the child has mapped the section, nothing of the logon is in it.
    for (auto look = kFirstLook; conntest::LoadState(shared) < conntest::SectionState::Mapped;
         look = std::min(look * 2, kLongestLook)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const platform::ChildWait outcome =
            child.Wait(std::clamp(left, std::chrono::milliseconds(0), look), exitCode, error);
        if (outcome == platform::ChildWait::Failed) {
            TraceText(error.c_str());
            return FailWith(errorText, errorTextSize, msg::kChildWaitFailed);
        }
        if (outcome == platform::ChildWait::Exited) {
            ended = true;
            break;
        }
        if (Clock::now() >= deadline)
            return stopAtLimit();
    }
    // Both sides hold the section (or the child is gone): the name goes before the logon
    // comes in.
    section.memory->RemoveName();
    if (!ended) {
        conntest::WriteRequest(shared, logon);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        switch (child.Wait(std::max(left, std::chrono::milliseconds(0)), exitCode, error)) {
        case platform::ChildWait::TimedOut:
            return stopAtLimit();
        case platform::ChildWait::Failed:
            TraceText(error.c_str());
            return FailWith(errorText, errorTextSize, msg::kChildWaitFailed);
        case platform::ChildWait::Exited:
            break;
        }
    }
    TracePrint("TestMachine: %s exited with %d\n", childPath.c_str(), exitCode);
    // A verdict counts only from a child that had the logon to test.
    const bool tookLogon = conntest::LoadState(shared) == conntest::SectionState::RequestTaken;
    if (!tookLogon)
        return Fail(errorText, errorTextSize, ChildEndText(exitCode, false));
    if (exitCode == 0)
        return 0;
    const std::optional<std::string> reply = conntest::ReadFailureText(shared);
    if (!reply)
        return Fail(errorText, errorTextSize,
                    "The connection test program (pingdb) left a reply without an end in its " +
                        std::to_string(conntest::kReplySize) +
                        " bytes; it is not shown, and the logon's verdict is unknown.");
    if (reply->empty())
        return Fail(errorText, errorTextSize, ChildEndText(exitCode, true));
    // The child's text may quote the server text, which may hold a password.
    return Fail(errorText, errorTextSize, MaskConnectStringSecrets(*reply));
}

} // namespace

DBG_EXPORT int TestMachine(uintptr_t, const char *logonString, char *errorText,
                           int errorTextSize) {
    return boundary::CatchAtBoundary(
        -1, [&] { return RunTest(logonString, errorText, errorTextSize); },
        [&](boundary::Caught caught) {
            return Fail(errorText, errorTextSize,
                        caught.what != nullptr
                            ? std::string("The connection test could not be run: ") + caught.what
                            : std::string("The connection test could not be run."));
        });
}
