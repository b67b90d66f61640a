// The suite's client cancel cases: oci.dll (beside dbgauge.dll, as the monitor loads it)
// bound by its exported names through the function types of pgoci/include/oci7.h, run
// against the server. A statement sleeping on one thread is broken by obreak from another
// thread once the server shows it running, and must end at once with the cancel error,
// the server's backend must stop sleeping, and the session must serve the next statement;
// a logon to a server that takes the connection and never answers must end at obreak
// too; a statement longer than the client's statement time-out (PGOCI_STATEMENT_TIMEOUT)
// must end with the same error near the time-out. All of them exercise pgoci's Windows
// wait: the socket's events and the event object that obreak sets.
// Winsock's header must come before the one of windows.h that abi_suite.h includes.
#include <winsock2.h>

#include "tests/windows/abi_suite.h"

#include "pgoci/include/oci7.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace abi {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char *kCancelText = "ORA-01013: user requested cancel of current operation";

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The client calls the cases use, found in oci.dll by their plain names.
struct Client {
    HMODULE module = nullptr;
    OciOpinitFn opinit = nullptr;
    OciOlogFn olog = nullptr;
    OciOlogofFn ologof = nullptr;
    OciOopenFn oopen = nullptr;
    OciOparseFn oparse = nullptr;
    OciOdefinFn odefin = nullptr;
    OciOexfetFn oexfet = nullptr;
    OciOerhmsFn oerhms = nullptr;
    OciOcloseFn oclose = nullptr;
    OciObreakFn obreak = nullptr;

    ~Client() {
        if (module != nullptr)
            FreeLibrary(module);
    }
};

template <typename Fn> bool Bind(HMODULE module, const char *name, Fn &fn, Check &check) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return check.True(fn != nullptr, std::string("oci.dll exports ") + name);
}

bool LoadClient(const Library &library, Client &client, Check &check) {
    const std::string path = library.directory + "\\oci.dll";
    client.module = LoadLibraryA(path.c_str());
    if (!check.True(client.module != nullptr, "LoadLibrary of " + path))
        return false;
    HMODULE m = client.module;
    return Bind(m, "opinit", client.opinit, check) && Bind(m, "olog", client.olog, check) &&
           Bind(m, "ologof", client.ologof, check) && Bind(m, "oopen", client.oopen, check) &&
           Bind(m, "oparse", client.oparse, check) && Bind(m, "odefin", client.odefin, check) &&
           Bind(m, "oexfet", client.oexfet, check) && Bind(m, "oerhms", client.oerhms, check) &&
           Bind(m, "oclose", client.oclose, check) && Bind(m, "obreak", client.obreak, check) &&
           check.Equal(client.opinit(1), 0, "opinit in the thread-safe mode");
}

// One logged-on session of the throwaway server's monitoring user.
struct Session {
    const Client &client;
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE] = {};
    bool loggedOn = false;

    Session(const Client &c, const Logon &logon) : client(c) {
        loggedOn = client.olog(&lda, hda, logon.user.c_str(), -1, logon.password.c_str(), -1,
                               logon.server.c_str(), -1, 0) == 0;
    }
    ~Session() {
        if (loggedOn)
            client.ologof(&lda);
    }

    std::string ErrorText(int rc) {
        char text[512] = "";
        client.oerhms(&lda, rc, text, sizeof text);
        return text;
    }

    // Runs a one-row query on a cursor of its own; column 1 lands in value as text.
    int Fetch(const std::string &statement, std::string &value) {
        OciDataArea cursor{};
        int rc = client.oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1);
        if (rc != 0)
            return rc;
        char buffer[256] = "";
        int16_t indicator = 0;
        rc = client.oparse(&cursor, statement.c_str(), -1, 1, 2);
        if (rc == 0)
            rc = client.odefin(&cursor, 1, buffer, sizeof buffer, OCI_EXT_STRING, -1, &indicator,
                               nullptr, -1, -1, nullptr, nullptr);
        if (rc == 0)
            rc = client.oexfet(&cursor, 1, 0, 0);
        if (rc == 0)
            value = buffer;
        client.oclose(&cursor);
        return rc;
    }
};

bool LogOn(Session &session, Check &check) {
    return check.True(session.loggedOn, "olog to the server (" +
                                            session.ErrorText(session.lda.rc) + ")");
}

// The session still serves statements after its call was cancelled.
void ServesTheNextStatement(Session &session, Check &check) {
    std::string value;
    const int rc = session.Fetch("SELECT 42", value);
    check.Equal(rc, 0, "the next statement (" + session.ErrorText(rc) + ")");
    check.Equal(value, "42", "its value");
}

// Waits up to limit for the number of running statements holding marker, seen from
// watcher, to become wanted; gives the last count.
long long RunningWithMarker(Session &watcher, const std::string &marker, long long wanted,
                            std::chrono::milliseconds limit) {
    const std::string count = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                              "AND pid <> pg_backend_pid() AND query LIKE '%" + marker + "%'";
    long long seen = -1;
    for (const auto give_up = Clock::now() + limit;;) {
        std::string value;
        if (watcher.Fetch(count, value) == 0)
            seen = std::atoll(value.c_str());
        if (seen == wanted || Clock::now() >= give_up)
            return seen;
        std::this_thread::sleep_for(50ms);
    }
}

void ObreakEndsASleepingStatement(const Context &context, Check &check) {
    Client client;
    if (!LoadClient(context.library, client, check))
        return;
    Session sleeper(client, context.logon), watcher(client, context.logon);
    if (!LogOn(sleeper, check) || !LogOn(watcher, check))
        return;
    const std::string marker = "abi-obreak-" + std::to_string(GetCurrentProcessId());
    std::atomic<int> rc{-1};
    std::atomic<long long> ended{-1};
    const Clock::time_point start = Clock::now();
    std::thread statement([&] {
        std::string value;
        rc = sleeper.Fetch("SELECT pg_sleep(60) /* " + marker + " */", value);
        ended = MillisSince(start);
    });
    // Broken only once the server runs it: the call is then inside the Windows wait.
    const bool running = check.Equal(RunningWithMarker(watcher, marker, 1, 20s), 1,
                                     "the sleeping statement running on the server");
    const long long broken = MillisSince(start);
    check.Equal(client.obreak(&sleeper.lda), 0, "obreak from another thread");
    statement.join();
    if (!running)
        return;
    check.Equal(rc, OCI_RC_CANCELLED, "the broken statement's rc");
    check.True(ended - broken < 2000, "the statement ended " + std::to_string(ended - broken) +
                                          " ms after obreak (limit 2000 ms)");
    // The client's own text: a call that only the server's answer to the cancel request
    // ended (the event object never woke the wait) carries the server's message instead.
    check.Equal(sleeper.ErrorText(OCI_RC_CANCELLED), kCancelText, "the cancel error's text");
    check.Equal(RunningWithMarker(watcher, marker, 0, 5s), 0,
                "statements still sleeping on the server 5 s after obreak");
    ServesTheNextStatement(sleeper, check);
}

// A loopback port that takes connections and never answers: the system completes the
// connection from its backlog, and nothing ever reads or writes on it.
class SilentServer {
public:
    SilentServer() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (socket_ != INVALID_SOCKET &&
            bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(socket_, 4) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        if (started_)
            WSACleanup();
    }
    int port() const { return port_; }

private:
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

void ObreakEndsALogonNobodyAnswers(const Context &context, Check &check) {
    Client client;
    if (!LoadClient(context.library, client, check))
        return;
    SilentServer silent;
    if (!check.True(silent.port() != 0, "a listening loopback socket"))
        return;
    OciDataArea lda{};
    unsigned char hda[OCI_HOST_AREA_SIZE] = {};
    const std::string server = "127.0.0.1:" + std::to_string(silent.port()) + "/silent";
    std::atomic<bool> done{false};
    std::atomic<int> rc{-1};
    std::atomic<long long> ended{-1};
    const Clock::time_point start = Clock::now();
    std::thread logon([&] {
        rc = client.olog(&lda, hda, context.logon.user.c_str(), -1,
                         context.logon.password.c_str(), -1, server.c_str(), -1, 0);
        ended = MillisSince(start);
        done = true;
    });
    // The logon waits for the server's first answer; only the event object can end that
    // wait before libpq's connect time-out (10 s): no cancel request reaches a server that
    // has not answered. obreak is repeated, since one that comes before the logon has
    // attached its session does nothing.
    std::this_thread::sleep_for(500ms);
    const long long broken = MillisSince(start);
    while (!done && MillisSince(start) < 30000) {
        client.obreak(&lda);
        std::this_thread::sleep_for(50ms);
    }
    logon.join();
    check.Equal(rc, OCI_RC_CANCELLED, "the broken logon's rc");
    check.True(ended - broken < 2000, "the logon ended " + std::to_string(ended - broken) +
                                          " ms after the first obreak (limit 2000 ms)");
    client.ologof(&lda);
}

// Sets an environment variable for the client's C runtime (the one this program shares
// with oci.dll) and restores it when the scope ends.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        _putenv_s(name, value);
    }
    ~ScopedVariable() { _putenv_s(name_, had_ ? old_.c_str() : ""); }

private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

void TheStatementTimeOutEndsALongStatement(const Context &context, Check &check) {
    Client client;
    if (!LoadClient(context.library, client, check))
        return;
    std::unique_ptr<Session> session;
    {
        // The client reads its time-out at logon.
        ScopedVariable timeout("PGOCI_STATEMENT_TIMEOUT", "1");
        session = std::make_unique<Session>(client, context.logon);
    }
    if (!LogOn(*session, check))
        return;
    const Clock::time_point start = Clock::now();
    std::string value;
    const int rc = session->Fetch("SELECT pg_sleep(60)", value);
    const long long took = MillisSince(start);
    check.Equal(rc, OCI_RC_CANCELLED, "the rc of a statement over the 1 s time-out");
    check.True(took >= 900 && took < 5000,
               "it ended after " + std::to_string(took) + " ms (wanted 1 to 5 s)");
    ServesTheNextStatement(*session, check);
}

} // namespace

std::vector<Case> ClientCancelCases() {
    return {
        {"cancel: obreak from another thread ends a sleeping statement, the session goes on",
         ObreakEndsASleepingStatement},
        {"cancel: obreak ends a logon to a server that never answers", ObreakEndsALogonNobodyAnswers},
        {"cancel: a statement over the client's time-out ends, the session goes on",
         TheStatementTimeOutEndsALongStatement},
    };
}

} // namespace abi
