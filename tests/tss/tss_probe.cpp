// The alternate API probe: a host program installed into P/bin that loads
// P/lib/libdbgauge.so and runs the steps named on its command line through the tss_
// exports, TestMachine and a few monitor exports, one output line per result. Every text
// the library hands out is released with tss_release_buffer.
//   tss-init                      "tss-init rc=R text=[T]"
//   tss-terminate                 "tss-terminate rc=R"
//   params N NAME VALUE ...       the parameter list of the following calls; "<null>"
//                                 stands for a null name or value; a VALUE "$VAR" is the
//                                 environment variable VAR (so no secret is on this
//                                 program's command line)
//   browse                        tss_get_browse_data: "browse ok=B code=C text=[T]
//                                 document=null|set", then the document between the
//                                 lines "document-begin" and "document-end"
//   pull N ITEM ...               tss_get_new_data: "pull ok=B code=C text=[T]", then
//                                 "item I value=V text=[T]" ("untouched" for an item
//                                 the call did not write, "<null>" for no text)
//   release-null                  tss_release_buffer(null): "release-null done"
//   init                          InitMonitor without callback: "init rc=R text=[T]"
//   add OBJECT COUNTER INSTANCE   MeasurementAdded: "add rc=R"
//   monitor-browse                BrowseMonitor: "monitor-browse rc=R message=[T]"
//   deactivate VALUESTRING NAME   DeActivateMeasurement: "deactivate rc=R"
//   rename FROM TO                renames a file of the installation (paths below P)
//   sql STATEMENT                 runs STATEMENT as the throwaway server's admin:
//                                 "sql ok" or "sql failed: T"
//   sleep MS
//   test SIZE VAR                 TestMachine on the logon string in environment variable
//                                 VAR with an error buffer of SIZE bytes: "test rc=R
//                                 text=[T] guard=ok|overrun" (the text is "untouched"
//                                 when the call left the buffer as it was)
//   test-pair VAR1 VAR2           two TestMachine calls at once on two threads:
//                                 "pair 1 rc=R text=[T]", "pair 2 rc=R text=[T]"
//   test-many N                   N TestMachine calls at once, call K on its own thread
//                                 with server "db", user "uK" and password "pw-K": "many
//                                 echoed=E of N" (calls whose text is "user=uK"), then
//                                 "many other K rc=R text=[T]" for each other result
#include "oracle/logon_string.h"
#include "tests/pgoci/server_env.h"
#include "tools/host/browse_exports.h"
#include "tools/host/library.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *kUntouched = "untouched";
constexpr double kUntouchedValue = -7.25;
constexpr size_t kGuardBytes = 32;

struct TssExports {
    tss_init_monitorFn init = nullptr;
    tss_terminate_monitorFn terminate = nullptr;
    tss_get_browse_dataFn browse = nullptr;
    tss_get_new_dataFn newData = nullptr;
    tss_release_bufferFn release = nullptr;
    TestMachineFn testMachine = nullptr;

    bool Bind(const std::string &path) {
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        init = reinterpret_cast<decltype(init)>(dlsym(handle, "tss_init_monitor"));
        terminate = reinterpret_cast<decltype(terminate)>(dlsym(handle, "tss_terminate_monitor"));
        browse = reinterpret_cast<decltype(browse)>(dlsym(handle, "tss_get_browse_data"));
        newData = reinterpret_cast<decltype(newData)>(dlsym(handle, "tss_get_new_data"));
        release = reinterpret_cast<decltype(release)>(dlsym(handle, "tss_release_buffer"));
        testMachine = reinterpret_cast<decltype(testMachine)>(dlsym(handle, "TestMachine"));
        dlclose(handle);
        return init && terminate && browse && newData && release && testMachine;
    }
};

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Environment(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

// Runs statement on the throwaway server as its admin.
std::string RunSql(const std::string &statement) {
    const pgoci_test::Server *server = pgoci_test::server();
    if (server == nullptr)
        return "no server (DBGAUGE_TEST_PG)";
    const std::string conninfo = "host=" + server->host + " port=" + server->port +
                                 " dbname=" + server->database + " user=" + server->adminUser +
                                 " password=" + server->adminPassword;
    PGconn *connection = PQconnectdb(conninfo.c_str());
    std::string failure;
    if (PQstatus(connection) != CONNECTION_OK) {
        failure = PQerrorMessage(connection);
    } else {
        PGresult *result = PQexec(connection, statement.c_str());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            failure = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(connection);
    return failure;
}

struct Probe {
    host::MonitorLibrary library;
    host::BrowseExports monitor;
    TssExports tss;
    fs::path prefix;
    std::vector<std::string> steps;
    // The parameter list: texts kept here, pointers rebuilt for each call.
    std::vector<std::pair<std::string, std::string>> paramTexts;
    std::vector<std::pair<bool, bool>> paramNull;

    std::vector<TssParameter> Params() const {
        std::vector<TssParameter> params;
        for (size_t i = 0; i < paramTexts.size(); ++i)
            params.push_back({paramNull[i].first ? nullptr : paramTexts[i].first.c_str(),
                              paramNull[i].second ? nullptr : paramTexts[i].second.c_str()});
        return params;
    }

    // A text of the library, taken over and released.
    std::string Take(char *text) const {
        std::string copy = text != nullptr ? text : "<null>";
        tss.release(text);
        return copy;
    }

    std::string RunTest(int size, const std::string &logon) const {
        std::vector<char> text(static_cast<size_t>(size) + kGuardBytes, 'G');
        std::memcpy(text.data(), kUntouched, std::min<size_t>(std::strlen(kUntouched) + 1, size));
        const int rc = tss.testMachine(0, logon.c_str(), text.data(), size);
        bool guardKept = true;
        for (size_t g = static_cast<size_t>(size); g < text.size(); ++g)
            guardKept = guardKept && text[g] == 'G';
        return "rc=" + std::to_string(rc) + " text=[" +
               std::string(text.data(), strnlen(text.data(), static_cast<size_t>(size))) +
               "] guard=" + (guardKept ? "ok" : "overrun");
    }

    size_t Run(size_t i);
};

size_t Probe::Run(size_t i) {
    const std::string &step = steps[i];
    auto arg = [&](size_t k) { return i + k < steps.size() ? steps[i + k] : std::string(); };
    if (step == "tss-init") {
        char text[1024] = "";
        const int rc = tss.init(0, text, sizeof text);
        Print("tss-init rc=" + std::to_string(rc) + " text=[" + text + "]");
        return i + 1;
    }
    if (step == "tss-terminate") {
        Print("tss-terminate rc=" + std::to_string(tss.terminate()));
        return i + 1;
    }
    if (step == "params") {
        const size_t n = std::stoul(arg(1));
        paramTexts.clear();
        paramNull.clear();
        for (size_t k = 0; k < n; ++k) {
            std::string name = arg(2 + 2 * k), value = arg(3 + 2 * k);
            if (!value.empty() && value[0] == '$')
                value = Environment(value.substr(1));
            paramNull.emplace_back(name == "<null>", value == "<null>");
            paramTexts.emplace_back(name, value);
        }
        return i + 2 + 2 * n;
    }
    if (step == "browse") {
        const std::vector<TssParameter> params = Params();
        char *document = nullptr;
        int code = 0;
        char *text = nullptr;
        const bool ok = tss.browse(0, 0, params.data(), static_cast<unsigned>(params.size()),
                                   &document, &code, &text);
        Print(std::string("browse ok=") + (ok ? "1" : "0") + " code=" + std::to_string(code) +
              " text=[" + (text != nullptr ? Take(text) : "") + "] document=" +
              (document != nullptr ? "set" : "null"));
        if (document != nullptr) {
            std::printf("document-begin\n%sdocument-end\n", document);
            std::fflush(stdout);
            tss.release(document);
        }
        return i + 1;
    }
    if (step == "pull") {
        const size_t n = std::stoul(arg(1));
        std::vector<std::string> names;
        for (size_t k = 0; k < n; ++k)
            names.push_back(arg(2 + k));
        std::vector<TssValueItem> items(n);
        for (size_t k = 0; k < n; ++k)
            items[k] = {names[k] == "<null>" ? nullptr : names[k].c_str(), kUntouchedValue,
                        nullptr};
        const std::vector<TssParameter> params = Params();
        int code = 0;
        char *text = nullptr;
        const bool ok = tss.newData(0, 0, params.data(), static_cast<unsigned>(params.size()),
                                    items.data(), static_cast<int>(n), &code, &text);
        Print(std::string("pull ok=") + (ok ? "1" : "0") + " code=" + std::to_string(code) +
              " text=[" + (text != nullptr ? Take(text) : "") + "]");
        for (size_t k = 0; k < n; ++k) {
            char value[64];
            std::snprintf(value, sizeof value, "%.6f", items[k].value);
            Print("item " + std::to_string(k) + " value=" +
                  (items[k].value == kUntouchedValue ? std::string(kUntouched) : value) +
                  " text=[" + Take(items[k].errorText) + "]");
        }
        return i + 2 + n;
    }
    if (step == "release-null") {
        tss.release(nullptr);
        Print("release-null done");
        return i + 1;
    }
    if (step == "init") {
        int flag = 0;
        char text[1024] = "";
        const int rc = library.InitMonitor(0, 0, nullptr, 0, &flag, text, sizeof text);
        Print("init rc=" + std::to_string(rc) + " text=[" + text + "]");
        return i + 1;
    }
    if (step == "add") {
        Print("add rc=" + std::to_string(monitor.MeasurementAdded(arg(1).c_str(), arg(2).c_str(),
                                                                  arg(3).c_str())));
        return i + 4;
    }
    if (step == "monitor-browse") {
        char message[1024] = "";
        BrowseRecord *records = nullptr;
        int count = 0;
        const int rc = monitor.BrowseMonitor(0, "", &records, &count, message);
        std::free(records);
        Print("monitor-browse rc=" + std::to_string(rc) + " message=[" + message + "]");
        return i + 1;
    }
    if (step == "deactivate") {
        char text[1024] = "";
        Print("deactivate rc=" + std::to_string(library.DeActivateMeasurement(
                                     arg(1).c_str(), arg(2).c_str(), text, sizeof text)));
        return i + 3;
    }
    if (step == "rename") {
        std::error_code error;
        fs::rename(prefix / arg(1), prefix / arg(2), error);
        Print(std::string("rename ") + (error ? "failed" : "ok"));
        return i + 3;
    }
    if (step == "sql") {
        const std::string failure = RunSql(arg(1));
        Print(failure.empty() ? "sql ok" : "sql failed: " + failure);
        return i + 2;
    }
    if (step == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(arg(1))));
        return i + 2;
    }
    if (step == "test") {
        Print("test " + RunTest(std::stoi(arg(1)), Environment(arg(2))));
        return i + 3;
    }
    if (step == "test-pair") {
        std::string results[2];
        const std::string logons[2] = {Environment(arg(1)), Environment(arg(2))};
        std::thread first([&] { results[0] = RunTest(1024, logons[0]); });
        std::thread second([&] { results[1] = RunTest(1024, logons[1]); });
        first.join();
        second.join();
        Print("pair 1 " + results[0]);
        Print("pair 2 " + results[1]);
        return i + 3;
    }
    if (step == "test-many") {
        const int n = std::stoi(arg(1));
        std::vector<std::string> results(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        for (int k = 0; k < n; ++k)
            threads.emplace_back([&, k] {
                const std::string user = "u" + std::to_string(k);
                const std::string password = "pw-" + std::to_string(k);
                results[static_cast<size_t>(k)] =
                    RunTest(1024, LogonStringOf(user, "db", password));
            });
        for (std::thread &thread : threads)
            thread.join();
        int echoed = 0;
        std::vector<std::string> others;
        for (int k = 0; k < n; ++k) {
            const std::string &result = results[static_cast<size_t>(k)];
            if (result == "rc=-1 text=[user=u" + std::to_string(k) + "] guard=ok")
                ++echoed;
            else
                others.push_back("many other " + std::to_string(k) + " " + result);
        }
        Print("many echoed=" + std::to_string(echoed) + " of " + std::to_string(n));
        for (const std::string &line : others)
            Print(line);
        return i + 2;
    }
    std::fprintf(stderr, "tss probe: unknown step \"%s\"\n", step.c_str());
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    Probe probe;
    probe.prefix = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string path = (probe.prefix / "lib/libdbgauge.so").string();
    std::string error;
    if (!probe.library.Load(path, error) || !probe.monitor.Bind(probe.library, error) ||
        !probe.tss.Bind(path)) {
        std::fprintf(stderr, "tss probe: %s\n", error.empty() ? "exports missing" : error.c_str());
        return 2;
    }
    probe.steps.assign(argv + 1, argv + argc);
    for (size_t i = 0; i < probe.steps.size();)
        i = probe.Run(i);
    return 0;
}
