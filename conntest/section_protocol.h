// What TestMachine and its child program pingdb exchange, and how long a test may take.
//
// TestMachine creates a shared memory section of kSectionSize bytes, readable and
// writable by its owner only, under a mapping name made of the tick count and its process
// id, and writes the logon string into it. The child's command line is that mapping name
// alone (after the program's own path); the child opens the section by it, takes the
// logon string out and wipes the whole section. On failure the child writes its failure
// text into the section from offset 0 and exits with a code other than 0; on success it
// exits with 0. TestMachine removes the section when the test ends, on every path.
//
// No logon text travels in a name or a command line: both can be read by every local
// user. The section itself can be opened by its owner only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace conntest {

inline constexpr size_t kSectionSize = 4096;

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

// The mapping name of one test: the tick count in decimal, "_", and the process id.
std::string SectionMappingName(unsigned long tick, long processId);

// Writes the logon string, terminated, from offset 0. False, writing nothing, when it
// does not fit into the section with its terminator.
bool WriteRequest(char *section, const char *logonString);

// The logon string that WriteRequest wrote; the whole section is wiped afterwards.
std::string TakeRequest(char *section);

// Writes text, terminated, from offset 0; cut to kSectionSize - 1 characters.
void WriteFailureText(char *section, const char *text);

// The terminated text from offset 0 (at most kSectionSize - 1 characters).
std::string ReadFailureText(const char *section);

} // namespace conntest
