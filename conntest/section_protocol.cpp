// The exchange between TestMachine and pingdb through the regions of one section.
#include "conntest/section_protocol.h"

#include "platform/process.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace conntest {

namespace {

using Clock = std::chrono::steady_clock;

// The wait for the request looks again after this long at first, then less often.
constexpr std::chrono::microseconds kFirstLook{200};
// The waits go 200, 400, 800, 1600, 3200 and 6400 µs; the next doubling, 12 800, is capped, so
// every later wait is 10 000 µs.
constexpr std::chrono::microseconds kLongestLook{10000};

// Views the first four bytes of the section as the state word, so the caller must pass the start
// of the section and not a pointer into one of its regions.
std::atomic_ref<uint32_t> StateWord(const char *section) {
    // The section is page-aligned, so the word at offset 0 is aligned for atomic use.
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(const_cast<char *>(section)));
}

} // namespace

// The override is read in base 10 and kept only if all of it is digits, it does not overflow and
// it lies from 1 to 120. For example, "30" gives 30 s, while "30s", "", "0" or "500" leave the
// limit at 120 s.
std::chrono::milliseconds TestTimeLimit() {
    int seconds = kDefaultLimitSeconds;
    if (const char *text = std::getenv(kLimitVariable)) {
        char *end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && value >= 1 &&
            value <= kDefaultLimitSeconds)
            seconds = static_cast<int>(value);
    }
    return std::chrono::seconds(seconds);
}

// This is integer arithmetic on milliseconds. 120 000 ms * 5 / 6 gives 100 000 ms, and a 7 s limit
// gives 35 000 / 6, which is 5 833 ms, cut rather than rounded.
std::chrono::milliseconds ChildTimeLimit() { return TestTimeLimit() * 5 / 6; }

std::string SectionMappingName(long processId, unsigned long counter, uint64_t random) {
    char text[80];
    // The random bits are zero-padded to 16 hex digits: process 4321, counter 7 and random 0xabc
    // give "4321_7_0000000000000abc".
    std::snprintf(text, sizeof text, "%ld_%lu_%016" PRIx64, processId, counter, random);
    return text;
}

SectionState LoadState(const char *section) {
    return static_cast<SectionState>(StateWord(section).load(std::memory_order_acquire));
}

void StoreState(char *section, SectionState state) {
    StateWord(section).store(static_cast<uint32_t>(state), std::memory_order_release);
}

bool WriteRequest(char *section, const char *logonString) {
    // A null logon is written as the empty string.
    const size_t length = logonString != nullptr ? std::strlen(logonString) : 0;
    // The >= keeps one byte for the terminator. A string of 4031 bytes fits, but one of 4032 does
    // not, and then neither the region nor the state is touched.
    if (length >= kRequestSize)
        return false;
    char *request = section + kRequestOffset;
    std::memcpy(request, logonString != nullptr ? logonString : "", length);
    request[length] = '\0';
    // The state is stored after the bytes with release order, so a child that sees RequestReady
    // also sees the whole request.
    StoreState(section, SectionState::RequestReady);
    return true;
}

std::string TakeRequest(char *section) {
    char *region = section + kRequestOffset;
    // strnlen keeps the copy inside the request region even when no terminator is found there.
    std::string request(region, strnlen(region, kRequestSize));
    // The region is wiped before RequestTaken is published, so whoever sees RequestTaken finds the
    // logon already gone.
    platform::WipeMemory(region, kRequestSize);
    StoreState(section, SectionState::RequestTaken);
    return request;
}

void WriteFailureText(char *section, const char *text) {
    char *reply = section + kReplyOffset;
    // The length is capped at kReplySize - 1 so that the terminator at reply[length] stays inside
    // the region; a null or empty text writes only the terminator.
    const size_t length = text != nullptr ? strnlen(text, kReplySize - 1) : 0;
    if (length > 0)
        std::memcpy(reply, text, length);
    reply[length] = '\0';
}

std::optional<std::string> ReadFailureText(const char *section) {
    const char *reply = section + kReplyOffset;
    const size_t length = strnlen(reply, kReplySize);
    // A region with no NUL in its 4096 bytes is not a reply that WriteFailureText wrote, since it
    // always leaves a terminator.
    if (length == kReplySize)
        return std::nullopt;
    return std::string(reply, length);
}

std::unique_ptr<platform::SharedSection> OpenAsChild(const char *mappingName,
                                                     std::string &error) {
    auto section = platform::SharedSection::Open(mappingName != nullptr ? mappingName : "",
                                                 kSectionSize, error);
    if (!section)
        return nullptr;
    // Both sides hold the section now: its name can go.
    section->RemoveName();
    // A compare-exchange is used instead of a store. If the host has already stored RequestReady,
    // a plain Mapped would hide the request from AwaitRequest until the limit passes.
    uint32_t created = static_cast<uint32_t>(SectionState::Created);
    StateWord(section->data())
        .compare_exchange_strong(created, static_cast<uint32_t>(SectionState::Mapped),
                                 std::memory_order_acq_rel);
    return section;
}

bool AwaitRequest(const char *section, std::chrono::milliseconds limit, std::string &error) {
    const platform::ParentWatch parent;
    const Clock::time_point deadline = Clock::now() + limit;
    std::chrono::microseconds look = kFirstLook;
    // This relies on the enum's order, so both RequestReady and RequestTaken end the wait.
    while (LoadState(section) < SectionState::RequestReady) {
        // The parent is checked before the deadline on each look, so a host that ended is reported
        // as that and not as a timeout.
        if (parent.ParentEnded()) {
            error = "the program that started this one ended before it handed over the logon";
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "no logon was handed over within the time limit";
            return false;
        }
        std::this_thread::sleep_for(look);
        look = std::min(look * 2, kLongestLook);
    }
    return true;
}

std::unique_ptr<platform::SharedSection> ReceiveRequest(const char *mappingName,
                                                        std::chrono::milliseconds limit,
                                                        std::string &request,
                                                        std::string &error) {
    auto section = OpenAsChild(mappingName, error);
    // On any failure the section is dropped here and null is returned, with error set by the step
    // that failed.
    if (!section || !AwaitRequest(section->data(), limit, error))
        return nullptr;
    request = TakeRequest(section->data());
    return section;
}

} // namespace conntest
