// A stand-in for pingdb, installed in its place by the connection test's tests. It takes
// the logon through the same protocol (section named by its argument) and behaves as the
// environment variable STANDIN_MODE says:
//   ok            exits with 0
//   text:TEXT     writes TEXT into the reply, exits with 1
//   silent        exits with 1 and writes nothing
//   echo-user     writes "user=" and the logon's user, exits with 1
//   sleep         writes its process id and its parent's into the file STANDIN_RECORD
//                 ("PID PARENT"), sleeps 60 s
//   late          the same as sleep, but before it even opens the section
//   early:CODE    exits with CODE without opening the section (as a child that cannot be
//                 run at all: 127 for a missing library)
//   mapped-exit   maps the section, waits for the logon, exits with 1 without taking it
//   die-mapped    the same, but ends by SIGKILL
//   die-taken     takes the logon, then ends by SIGKILL
//   unterminated  takes the logon, fills the whole reply region with "R", exits with 1
//   inspect       writes a report of what a local user could see into STANDIN_RECORD
//                 while it runs, then exits with 0. Lines: "argc=N", "argument=NAME",
//                 "password-length=N", "section-listed=yes|no" (its name under /dev/shm),
//                 "request-wiped=yes|no", "cmdline-hits=N" (processes whose command line
//                 holds the password), "shm-hits=N" (names under /dev/shm that hold it),
//                 "shm-content-hits=N" (files under /dev/shm whose bytes hold it)
#include "conntest/section_protocol.h"
#include "oracle/logon_string.h"
#include "platform/shared_memory.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CommandLineHits(const std::string &secret) {
    int hits = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (ReadAll(entry.path() / "cmdline").find(secret) != std::string::npos)
            ++hits;
    }
    return hits;
}

int SharedMemoryHits(const std::string &secret) {
    int hits = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().find(secret) != std::string::npos)
            ++hits;
    }
    return hits;
}

int SharedMemoryContentHits(const std::string &secret) {
    int hits = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/dev/shm", error)) {
        if (ReadAll(entry.path()).find(secret) != std::string::npos)
            ++hits;
    }
    return hits;
}

void Inspect(const std::string &argument, int argc, char *section, const LogonFields &logon) {
    std::ofstream record(Environment("STANDIN_RECORD"));
    record << "argc=" << argc << "\n";
    record << "argument=" << argument << "\n";
    record << "password-length=" << logon.password.size() << "\n";
    const std::string file = "/dev/shm" + platform::SharedMemoryName(argument);
    record << "section-listed=" << (fs::exists(file) ? "yes" : "no") << "\n";
    bool wiped = true;
    for (size_t i = 0; i < conntest::kRequestSize; ++i)
        wiped = wiped && section[conntest::kRequestOffset + i] == '\0';
    record << "request-wiped=" << (wiped ? "yes" : "no") << "\n";
    record << "cmdline-hits=" << CommandLineHits(logon.password) << "\n";
    record << "shm-hits=" << SharedMemoryHits(logon.password) << "\n";
    record << "shm-content-hits=" << SharedMemoryContentHits(logon.password) << "\n";
}

void RecordAndSleep() {
    std::ofstream(Environment("STANDIN_RECORD")) << getpid() << " " << getppid() << "\n";
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const std::string mode = Environment("STANDIN_MODE");
    if (mode.rfind("early:", 0) == 0)
        return std::atoi(mode.c_str() + 6);
    if (mode == "late")
        RecordAndSleep();
    std::string error;
    if (mode == "mapped-exit" || mode == "die-mapped") {
        auto section = conntest::OpenAsChild(argv[1], error);
        if (!section || !conntest::AwaitRequest(section->data(), std::chrono::seconds(60), error))
            return 2;
        if (mode == "die-mapped")
            raise(SIGKILL);
        return 1;
    }
    std::string request;
    auto section = conntest::ReceiveRequest(argv[1], std::chrono::seconds(60), request, error);
    if (!section)
        return 2;
    LogonFields logon;
    ReadLogonFields(request.c_str(), logon);
    if (mode == "ok")
        return 0;
    if (mode.rfind("text:", 0) == 0) {
        conntest::WriteFailureText(section->data(), mode.c_str() + 5);
        return 1;
    }
    if (mode == "echo-user") {
        conntest::WriteFailureText(section->data(), ("user=" + logon.user).c_str());
        return 1;
    }
    if (mode == "sleep") {
        RecordAndSleep();
        return 0;
    }
    if (mode == "die-taken")
        raise(SIGKILL);
    if (mode == "unterminated") {
        std::memset(section->data() + conntest::kReplyOffset, 'R', conntest::kReplySize);
        return 1;
    }
    if (mode == "inspect") {
        Inspect(argv[1], argc, section->data(), logon);
        return 0;
    }
    return 1; // silent
}
