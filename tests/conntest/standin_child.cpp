// A stand-in for pingdb, installed in its place by the connection test's tests. It opens
// the section named by its argument through the same protocol and behaves as the
// environment variable STANDIN_MODE says:
//   ok            exits with 0
//   text:TEXT     writes TEXT into the section, exits with 1
//   silent        exits with 1 and writes nothing
//   echo-user     writes "user=" and the logon's user, exits with 1
//   sleep         writes its process id into the file STANDIN_RECORD, sleeps 60 s
//   inspect       writes a report of what a local user could see into STANDIN_RECORD
//                 while it runs, then exits with 0. Lines: "argc=N", "argument=NAME",
//                 "password-length=N", "mode=OCTAL" (of the section under /dev/shm),
//                 "section=/dev/shm/...", "request-wiped=yes|no",
//                 "cmdline-hits=N" (processes whose command line holds the password),
//                 "shm-hits=N" (names under /dev/shm that hold it)
#include "conntest/section_protocol.h"
#include "oracle/logon_string.h"
#include "platform/shared_memory.h"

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

void Inspect(const std::string &argument, int argc, char *section, const LogonFields &logon) {
    std::ofstream record(Environment("STANDIN_RECORD"));
    record << "argc=" << argc << "\n";
    record << "argument=" << argument << "\n";
    record << "password-length=" << logon.password.size() << "\n";
    const std::string file = "/dev/shm" + platform::SharedMemoryName(argument);
    struct stat info {};
    stat(file.c_str(), &info);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 0777));
    record << "mode=" << mode << "\n";
    record << "section=" << file << "\n";
    bool wiped = true;
    for (size_t i = 0; i < conntest::kSectionSize; ++i)
        wiped = wiped && section[i] == '\0';
    record << "request-wiped=" << (wiped ? "yes" : "no") << "\n";
    record << "cmdline-hits=" << CommandLineHits(logon.password) << "\n";
    record << "shm-hits=" << SharedMemoryHits(logon.password) << "\n";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    std::string error;
    auto section = platform::SharedSection::Open(argv[1], conntest::kSectionSize, error);
    if (!section)
        return 2;
    const std::string mode = Environment("STANDIN_MODE");
    const std::string request = conntest::TakeRequest(section->data());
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
        std::ofstream(Environment("STANDIN_RECORD")) << getpid() << "\n";
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "inspect") {
        Inspect(argv[1], argc, section->data(), logon);
        return 0;
    }
    return 1; // silent
}
