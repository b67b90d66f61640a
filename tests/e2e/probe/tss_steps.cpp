// Alternate API steps: the tss_ exports with a parameter list the steps set, a few monitor
// exports beside them, and changes to the installation and the server between calls.
// Every text the library hands out is released with tss_release_buffer.
#include "tests/e2e/probe/steps.h"

#include "tests/pgoci/server_env.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace probe {

namespace {

namespace fs = std::filesystem;

constexpr double kUntouchedValue = -7.25;
constexpr const char *kNull = "<null>";

// The parameter list of the tss_ calls: texts kept here, pointers made for each call.
struct Parameter {
    std::string name, value;
    bool nullName = false, nullValue = false;
};
std::vector<Parameter> parameters;

std::vector<TssParameter> Params() {
    std::vector<TssParameter> params;
    for (const Parameter &p : parameters)
        params.push_back(
            {p.nullName ? nullptr : p.name.c_str(), p.nullValue ? nullptr : p.value.c_str()});
    return params;
}

// A text of the library, taken over and released; "<null>" for none.
std::string Take(const TssExports &tss, char *text) {
    std::string copy = text != nullptr ? text : kNull;
    tss.release(text);
    return copy;
}

// Runs statement on the throwaway server as its admin; "" when it succeeded.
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

} // namespace

// tss-init: "tss-init rc=R text=[T]"
void TssInit(Probe &probe, Cursor &) {
    char text[1024] = "";
    const int rc = probe.Tss().init(0, text, sizeof text);
    Print("tss-init rc=" + std::to_string(rc) + " text=[" + text + "]");
}

// tss-terminate: "tss-terminate rc=R"
void TssTerminate(Probe &probe, Cursor &) {
    Print("tss-terminate rc=" + std::to_string(probe.Tss().terminate()));
}

// params N NAME VALUE ...: the parameter list of the following calls; "<null>" stands for
// a null name or value; a VALUE "$VAR" is the environment variable VAR (so no secret is
// on this program's command line).
void TssParams(Probe &, Cursor &args) {
    const size_t n = std::stoul(args.Next());
    parameters.clear();
    for (size_t k = 0; k < n; ++k) {
        Parameter p;
        p.name = args.Next();
        p.value = args.Next();
        if (!p.value.empty() && p.value[0] == '$')
            p.value = Environment(p.value.substr(1));
        p.nullName = p.name == kNull;
        p.nullValue = p.value == kNull;
        parameters.push_back(std::move(p));
    }
}

// tss.browse: tss_get_browse_data: "browse ok=B code=C text=[T] document=null|set", then
// the document between the lines "document-begin" and "document-end".
void TssBrowse(Probe &probe, Cursor &) {
    const TssExports &tss = probe.Tss();
    const std::vector<TssParameter> params = Params();
    char *document = nullptr;
    int code = 0;
    char *text = nullptr;
    const bool ok = tss.browse(0, 0, params.data(), static_cast<unsigned>(params.size()), &document,
                               &code, &text);
    Print(std::string("browse ok=") + (ok ? "1" : "0") + " code=" + std::to_string(code) +
          " text=[" + (text != nullptr ? Take(tss, text) : "") +
          "] document=" + (document != nullptr ? "set" : "null"));
    if (document == nullptr)
        return;
    {
        std::lock_guard guard(OutputLock());
        std::printf("document-begin\n%sdocument-end\n", document);
        std::fflush(stdout);
    }
    tss.release(document);
}

// tss.pull N ITEM ...: tss_get_new_data: "pull ok=B code=C text=[T]", then
// "item I value=V text=[T]" ("untouched" for an item the call did not write, "<null>" for
// no text)
void TssPull(Probe &probe, Cursor &args) {
    const TssExports &tss = probe.Tss();
    const size_t n = std::stoul(args.Next());
    std::vector<std::string> names;
    for (size_t k = 0; k < n; ++k)
        names.push_back(args.Next());
    std::vector<TssValueItem> items(n);
    for (size_t k = 0; k < n; ++k)
        items[k] = {names[k] == kNull ? nullptr : names[k].c_str(), kUntouchedValue, nullptr};
    const std::vector<TssParameter> params = Params();
    int code = 0;
    char *text = nullptr;
    const bool ok = tss.newData(0, 0, params.data(), static_cast<unsigned>(params.size()),
                                items.data(), static_cast<int>(n), &code, &text);
    Print(std::string("pull ok=") + (ok ? "1" : "0") + " code=" + std::to_string(code) + " text=[" +
          (text != nullptr ? Take(tss, text) : "") + "]");
    for (size_t k = 0; k < n; ++k) {
        char value[400]; // the widest double in %.6f has 317 characters
        std::snprintf(value, sizeof value, "%.6f", items[k].value);
        Print("item " + std::to_string(k) +
              " value=" + (items[k].value == kUntouchedValue ? std::string("untouched") : value) +
              " text=[" + Take(tss, items[k].errorText) + "]");
    }
}

// release-null: tss_release_buffer(null): "release-null done"
void TssReleaseNull(Probe &probe, Cursor &) {
    probe.Tss().release(nullptr);
    Print("release-null done");
}

// tss.deactivate VALUESTRING NAME: DeActivateMeasurement: "deactivate rc=R"
void TssDeactivate(Probe &probe, Cursor &args) {
    const std::string valueString = args.Next(), name = args.Next();
    char text[1024] = "";
    Print("deactivate rc=" + std::to_string(probe.library.DeActivateMeasurement(
                                 valueString.c_str(), name.c_str(), text, sizeof text)));
}

// monitor-browse: BrowseMonitor with an empty logon: "monitor-browse rc=R message=[T]"
void MonitorBrowse(Probe &probe, Cursor &) {
    char message[1024] = "";
    BrowseRecord *records = nullptr;
    int count = 0;
    const int rc = probe.Browse().BrowseMonitor(0, "", &records, &count, message);
    std::free(records);
    Print("monitor-browse rc=" + std::to_string(rc) + " message=[" + message + "]");
}

// rename FROM TO: renames a file of the installation (paths below P): "rename ok|failed"
void Rename(Probe &probe, Cursor &args) {
    const std::string from = args.Next(), to = args.Next();
    const fs::path prefix = probe.Prefix();
    std::error_code error;
    fs::rename(prefix / from, prefix / to, error);
    Print(std::string("rename ") + (error ? "failed" : "ok"));
}

// sql STATEMENT: runs STATEMENT as the throwaway server's admin: "sql ok" or
// "sql failed: T"
void Sql(Probe &, Cursor &args) {
    const std::string failure = RunSql(args.Next());
    Print(failure.empty() ? "sql ok" : "sql failed: " + failure);
}

} // namespace probe
