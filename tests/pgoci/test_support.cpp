/*
 * Test helpers around the OCI-style client calls. Logon logs on when constructed, keeps olog's
 * code in rc, and logs off when destroyed. Each fetch runs the same sequence on a fresh cursor:
 * open, parse, define column 1, execute with a one-row fetch, then close, and returns the cursor's
 * rc. execute skips the define and fetches no rows. StoppedProcess holds a process under SIGSTOP
 * for its lifetime. SilentListener listens on a loopback port without ever accepting connections.
 */
#include "test_support.h"

#include <cstdlib>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pgoci_test {

Logon::Logon(const std::string &user, const std::string &password, const std::string &connect) {
    rc = olog(&lda, hda, user.c_str(), -1, password.c_str(), -1, connect.c_str(), -1, 0);
}

Logon::~Logon() { ologof(&lda); }

std::string Logon::errorText(int code) {
    char buffer[1024];
    // The message is bounded by sizeof buffer.
    oerhms(&lda, code, buffer, sizeof buffer);
    return buffer;
}

namespace {

int fetchOne(Logon &logon, const std::string &statement, void *buffer, int length, int type,
             int16_t *indicator) {
    OciDataArea cursor{};
    oopen(&cursor, &logon.lda, nullptr, -1, -1, nullptr, -1);
    oparse(&cursor, statement.c_str(), -1, 1, 1);
    odefin(&cursor, 1, buffer, length, type, 0, indicator, nullptr, -1, -1, nullptr, nullptr);
    // rc is copied before oclose, so it reports the fetch.
    oexfet(&cursor, 1, 0, 0);
    int rc = cursor.rc;
    oclose(&cursor);
    return rc;
}

} // namespace

int fetchInt(Logon &logon, const std::string &statement, int32_t *value, int16_t *indicator) {
    // Length 4 matches the int32_t target.
    return fetchOne(logon, statement, value, 4, OCI_EXT_INTEGER, indicator);
}

int fetchText(Logon &logon, const std::string &statement, std::string *text,
              int16_t *indicator) {
    // The preset text shows up in *text when the fetch writes nothing.
    char buffer[256] = "unchanged";
    int rc = fetchOne(logon, statement, buffer, sizeof buffer, OCI_EXT_STRING, indicator);
    *text = buffer;
    return rc;
}

int execute(Logon &logon, const std::string &statement) {
    OciDataArea cursor{};
    oopen(&cursor, &logon.lda, nullptr, -1, -1, nullptr, -1);
    oparse(&cursor, statement.c_str(), -1, 1, 1);
    // A fetch count of 0 lets statements without a result set succeed.
    oexfet(&cursor, 0, 0, 0);
    int rc = cursor.rc;
    oclose(&cursor);
    return rc;
}

void adminExecute(const std::string &statement) {
    const Server *s = server();
    // A failed ASSERT here returns only from adminExecute, not from the calling test.
    ASSERT_NE(s, nullptr);
    Logon admin(s->adminUser, s->adminPassword, s->connect);
    ASSERT_EQ(admin.rc, 0) << admin.errorText(admin.rc);
    int rc = execute(admin, statement);
    EXPECT_EQ(rc, 0) << statement << ": " << admin.errorText(rc);
}

int backendPid(Logon &logon) {
    int32_t pid = 0;
    // 0 is returned when the query fails.
    return fetchInt(logon, "SELECT pg_backend_pid()", &pid, nullptr) == 0 ? pid : 0;
}

StoppedProcess::StoppedProcess(int pid)
    : pid_(pid), stopped_(pid > 0 && kill(pid, SIGSTOP) == 0) {}

StoppedProcess::~StoppedProcess() {
    if (stopped_) kill(pid_, SIGCONT);
}

SilentListener::SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, so the kernel chooses the port, and getsockname reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) close(fd_);
}

} // namespace pgoci_test
