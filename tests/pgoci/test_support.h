// Helpers of the client tests: the throwaway server's description and small wrappers
// that drive the ten calls the way the monitor does.
#pragma once

#include <cstdint>
#include <string>

#include "oci7.h"
#include "scoped_env.h"
#include "server_env.h"

namespace pgoci_test {

// A logon area with its host area; logged off on destruction.
struct Logon {
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE]{};
    int rc = 0;
    Logon(const std::string &user, const std::string &password, const std::string &connect);
    ~Logon();
    std::string errorText(int rc);
};

// Runs statement as the monitor's query primitives do (deferred parse, one row).
// Returns the cursor rc; the value lands in *value (type 3) or text (type 5).
int fetchInt(Logon &logon, const std::string &statement, int32_t *value, int16_t *indicator);
int fetchText(Logon &logon, const std::string &statement, std::string *text,
              int16_t *indicator);

// Runs a statement that returns no rows (oexfet of 0 rows) on the session; its rc.
int execute(Logon &logon, const std::string &statement);

// Runs a statement through its own admin session (for setting up roles and tables).
void adminExecute(const std::string &statement);

// The server process serving the session (0 when the query fails).
int backendPid(Logon &logon);

// Stops a process with SIGSTOP for the object's lifetime (SIGCONT on destruction), as a
// hung server would be.
class StoppedProcess {
public:
    explicit StoppedProcess(int pid);
    ~StoppedProcess();
    StoppedProcess(const StoppedProcess &) = delete;
    StoppedProcess &operator=(const StoppedProcess &) = delete;
    bool stopped() const { return stopped_; }

private:
    int pid_;
    bool stopped_;
};

// A loopback port that takes connections (the kernel completes them) but never answers,
// like a server host that has stopped responding.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

} // namespace pgoci_test
