// The suite's connection test cases: TestMachine starting pingdb.exe, which lies beside
// this program as it lies beside a host's executable, against the server: success
// leaves the text untouched; a wrong password gives the monitor's own logon failure
// text (the one the tss_ API gives for the same logon), cut to a short buffer, and never
// the password.
#include "tests/windows/abi_suite.h"

namespace abi {

namespace {

bool Init(const Library &library, Check &check) {
    char text[256] = "";
    return check.Equal(library.tssInitMonitor(0, text, sizeof text), 0,
                       std::string("tss_init_monitor (") + text + ")");
}

// The text of the tss_ API's logon with this password: the monitor's logon failure text.
std::string MonitorLogonText(const Context &context, const std::string &password) {
    const Logon &logon = context.logon;
    const TssParameter params[] = {{"server", logon.server.c_str()},
                                   {"usr", logon.user.c_str()},
                                   {"pwd", password.c_str()}};
    int code = 0;
    char *text = nullptr;
    context.library.tssGetNewData(0, 0, params, 3, nullptr, 0, &code, &text);
    std::string copy = text != nullptr ? text : "";
    context.library.tssReleaseBuffer(text);
    return copy;
}

void PingdbAcceptsTheServer(const Context &context, Check &check) {
    const Library &library = context.library;
    if (!Init(library, check))
        return;
    const Logon &logon = context.logon;
    const std::string logonString = LogonString(logon.server, logon.user, logon.password);
    char text[1024] = "untouched";
    check.Equal(library.testMachine(0, logonString.c_str(), text, sizeof text), 0,
                std::string("TestMachine (") + text + ")");
    check.Equal(text, "untouched", "TestMachine's text after success");
    check.Equal(library.tssTerminateMonitor(), 0, "tss_terminate_monitor");
}

void AWrongPasswordGivesTheMonitorsText(const Context &context, Check &check) {
    const Library &library = context.library;
    if (!Init(library, check))
        return;
    const std::string wrong = "abi-wrong-password-3";
    const std::string expected = MonitorLogonText(context, wrong);
    check.True(!expected.empty(), "the monitor's logon failure text");
    const std::string logonString = LogonString(context.logon.server, context.logon.user, wrong);
    char text[1024] = "untouched";
    check.Equal(library.testMachine(0, logonString.c_str(), text, sizeof text), -1,
                "TestMachine with a wrong password");
    check.Equal(text, expected, "its text");
    check.Lacks(text, wrong, "its text and the password");
    char shortText[10] = "untouched";
    check.Equal(library.testMachine(0, logonString.c_str(), shortText, sizeof shortText), -1,
                "TestMachine into a 10-byte buffer");
    check.Equal(shortText, expected.substr(0, 9), "its text, cut");
    check.Equal(library.tssTerminateMonitor(), 0, "tss_terminate_monitor");
}

} // namespace

std::vector<Case> ConnectionTestCases() {
    return {
        {"conntest: TestMachine's pingdb.exe accepts the server's logon", PingdbAcceptsTheServer},
        {"conntest: a wrong password gives the monitor's text, never the password",
         AWrongPasswordGivesTheMonitorsText},
    };
}

} // namespace abi
