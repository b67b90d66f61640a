// What TestMachine and its child program pingdb exchange, and how long a test may take.
//
// TestMachine creates a shared memory section of kSectionSize bytes, readable and
// writable by its owner only, under a mapping name that is unique to the call (process id,
// a counter and random bits), and starts the child with that name as its one argument.
// The section has three regions that never overlap:
//
//   [0, kRequestOffset)                  the state word: how far the exchange has come
//   [kRequestOffset, + kRequestSize)     the request: the logon string, terminated
//   [kReplyOffset, + kReplySize)         the reply: the child's failure text, terminated
//
// The exchange, in order of the state word:
//   Created       TestMachine made the section; it holds nothing yet.
//   Mapped        the child opened and mapped it and removed its name.
//   RequestReady  TestMachine removed the name too (so nothing is left under /dev/shm
//                 whatever happens next), then wrote the request.
//   RequestTaken  the child copied the request out and wiped its region.
// On failure the child writes its text into the reply region and exits with a code other
// than 0; on success it exits with 0. The reply is read only up to its own terminator and
// only within its own region: it can never hold bytes of the request.
//
// No logon text travels in a name or a command line: both can be read by every local
// user. The logon is written only once the name is gone, so a host or a child that dies
// at any point leaves no section holding it under /dev/shm.
#pragma once

#include "platform/shared_memory.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace conntest {

inline constexpr size_t kRequestOffset = 64;
inline constexpr size_t kRequestSize = 4096 - kRequestOffset;
inline constexpr size_t kReplyOffset = 4096;
inline constexpr size_t kReplySize = 4096;
inline constexpr size_t kSectionSize = kReplyOffset + kReplySize;

enum class SectionState : uint32_t { Created = 0, Mapped = 1, RequestReady = 2, RequestTaken = 3 };

// A test that has not ended after this many seconds is stopped.
inline constexpr int kDefaultLimitSeconds = 120;
// Whole seconds from 1 to kDefaultLimitSeconds that replace the limit, so that tests of
// the limit do not wait two minutes. Any other value leaves the limit at its default.
inline constexpr const char *kLimitVariable = "DBGAUGE_CONNTEST_SECONDS";

// The limit of one test: kDefaultLimitSeconds, or the value of kLimitVariable.
std::chrono::milliseconds TestTimeLimit();

// How long the child program itself gives the logon: five sixths of the test's limit, so
// that a server that does not answer gets the child's own text before the test is
// stopped.
std::chrono::milliseconds ChildTimeLimit();

// The mapping name of one test: the process id, "_", the counter, "_", and the random
// bits as 16 hex digits. Holds nothing of the logon.
std::string SectionMappingName(long processId, unsigned long counter, uint64_t random);

// The state word of a section (read with acquire, written with release ordering, so
// that the regions written before a state are seen by whoever sees the state).
SectionState LoadState(const char *section);
void StoreState(char *section, SectionState state);

// Writes the logon string, terminated, into the request region and sets RequestReady.
// False, writing nothing, when it does not fit into the region with its terminator.
bool WriteRequest(char *section, const char *logonString);

// The logon string that WriteRequest wrote (up to its terminator, within the request
// region); the request region is wiped and the state set to RequestTaken.
std::string TakeRequest(char *section);

// Writes text, terminated, into the reply region; cut to kReplySize - 1 characters.
void WriteFailureText(char *section, const char *text);

// The reply: the text up to its terminator within the reply region; nothing when the
// region holds no terminator (a reply that is not one).
std::optional<std::string> ReadFailureText(const char *section);

// The child's side up to the request: opens the section of mappingName, removes its name,
// sets Mapped and waits until the request is ready, then takes it (TakeRequest). Gives
// up with error set, and no section, when the section cannot be opened, or the process
// that started this one ends or limit passes before the request comes.
std::unique_ptr<platform::SharedSection> ReceiveRequest(const char *mappingName,
                                                        std::chrono::milliseconds limit,
                                                        std::string &request,
                                                        std::string &error);

// The child's first two steps alone (open, remove the name, set Mapped) and the wait for
// RequestReady, for a child that needs to act between them.
std::unique_ptr<platform::SharedSection> OpenAsChild(const char *mappingName, std::string &error);
bool AwaitRequest(const char *section, std::chrono::milliseconds limit, std::string &error);

} // namespace conntest
