// The suite's document cases: the XML exports (the collection documents in both forms,
// parsed to check that they are well-formed and list the three objects, the logon read
// back from their monitor data, a text that is not XML) and the tss_ API's main path.
#include "tests/windows/abi_suite.h"

#include <pugixml.hpp>

#include <set>

namespace abi {

namespace {

// Starts the monitor with no callback and a zero host value, and reports only whether the result
// is 0. The flag is not checked. The library's text goes into the failure label, so an unwritten
// buffer shows as "InitMonitor ()".
bool Init(const Library &library, Check &check) {
    int flag = 0;
    char text[256] = "";
    return check.Equal(library.initMonitor(0, 0, nullptr, 0, &flag, text, sizeof text), 0,
                       std::string("InitMonitor (") + text + ")");
}

// Replaces the four characters that would break the element text of the properties document, so a
// password a<b&c becomes a&lt;b&amp;c. Apostrophes and all other characters pass through
// unchanged.
std::string Escaped(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Builds a Properties document with exactly three prop elements, always in the order userName,
// password, serverName. For example, user scott gives <prop
// name="userName"><value>scott</value></prop>. Only the values are escaped, because the names are
// fixed literals.
std::string Properties(const Logon &logon) {
    std::string xml = "<Properties>";
    // The pairs point at the logon's own strings, and the array lives only for the loop below.
    const std::pair<const char *, const std::string *> props[] = {
        {"userName", &logon.user}, {"password", &logon.password}, {"serverName", &logon.server}};
    for (const auto &[name, value] : props)
        xml += std::string("<prop name=\"") + name + "\"><value>" + Escaped(*value) +
               "</value></prop>";
    return xml + "</Properties>";
}

// The names of the root's "object" children of a collection document.
std::vector<std::string> TopObjects(const pugi::xml_document &document) {
    std::vector<std::string> names;
    // Looks only at direct "object" children of the PerformanceMonitor root. With no root, pugixml
    // yields an empty node and the list comes back empty. An object without a name attribute
    // contributes "".
    for (pugi::xml_node object : document.child("PerformanceMonitor").children("object"))
        names.push_back(object.attribute("name").value());
    return names;
}

// Runs one form of the collection and parses it; empty text when the call failed.
std::string Collection(const Context &context, Check &check, GetMeasurementsCollectionFn form,
                       const char *label, pugi::xml_document &document) {
    const std::string logon =
        LogonString(context.logon.server, context.logon.user, context.logon.password);
    char *result = nullptr;
    char text[1024] = "";
    // form is either getMeasurementsCollection or getMeasurementsCollectionEx, which share this
    // signature. The document comes back through result, and any error text is written into text.
    const int rc = form(logon.c_str(), Properties(context.logon).c_str(), &result, text,
                        sizeof text);
    // On failure, result is never read and the empty string tells the caller there is no document.
    if (!check.Equal(rc, 0, std::string(label) + " (" + text + ")"))
        return "";
    const std::string xml = TakeString(context.library, result);
    // Parses into the caller's document so the caller can query it afterwards. A parse failure
    // leaves the document empty, so the object checks below also fail.
    const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
    check.True(parsed, std::string(label) + " is well-formed XML: " + parsed.description());
    const std::vector<std::string> objects = TopObjects(document);
    // Vector equality, so both the names and their order must match.
    check.True(objects == std::vector<std::string>{"V$SYSSTAT", "V$SESSTAT", "CUSTOM"},
               std::string(label) + " lists the three objects in order");
    // child finds a monitorData element anywhere among the root's children.
    check.True(document.child("PerformanceMonitor").child("monitorData"),
               std::string(label) + " ends with the monitor data");
    // Returns the raw text rather than the parsed tree, because getUserDataStr takes the text.
    return xml;
}

void CollectionDocuments(const Context &context, Check &check) {
    const Library &library = context.library;
    // If the start fails, nothing else runs, including terminateMonitor.
    if (!Init(library, check))
        return;
    pugi::xml_document full;
    const std::string xml =
        Collection(context, check, library.getMeasurementsCollection, "the full collection", full);
    size_t counters = 0;
    std::set<char> modes;
    // The XPath picks counter elements at any depth below the V$SYSSTAT object.
    for (const pugi::xpath_node &node : full.select_nodes("//object[@name='V$SYSSTAT']//counter")) {
        ++counters;
        const std::string id = node.node().attribute("id").value();
        // The first character of the id is its mode. An empty id is recorded as '?', which then
        // makes the mode check below fail.
        modes.insert(id.empty() ? '?' : id[0]);
        // find must return 1, so the statement has to follow exactly one mode character, as in
        // "1SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 12".
        check.True(id.find("SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = ") == 1,
                   "a V$SYSSTAT counter's value string: " + id);
    }
    check.True(counters > 10, "V$SYSSTAT has " + std::to_string(counters) + " counter lines");
    // Passes only when both '1' and '2' occur and no other leading character does.
    check.True(modes.count('1') == 1 && modes.count('2') == 1 && modes.size() == 2,
               "value strings are in value and rate mode");

    pugi::xml_document compact;
    // The compact form's text is discarded; only the shape of its parsed tree is checked below.
    Collection(context, check, library.getMeasurementsCollectionEx, "the compact collection",
               compact);
    // If the compact call failed, the document is empty and this loop makes no checks.
    for (pugi::xml_node object : compact.child("PerformanceMonitor").children("object"))
        check.True(object.child("instances") && object.child("counters"),
                   std::string("the compact form of ") + object.attribute("name").value() +
                       " has its instance and counter lists");

    // The monitor data hands the logon back.
    char *logon = nullptr;
    // Short-circuits so getUserDataStr runs only on a full document, and must return 1. The logon
    // is expected as the user's length and name, so user scott gives "usrname=5 scott".
    if (!xml.empty() &&
        check.Equal(library.getUserDataStr("", xml.c_str(), &logon), 1, "GetUserDataStr"))
        check.Contains(TakeString(library, logon),
                       "usrname=" + std::to_string(context.logon.user.size()) + " " +
                           context.logon.user,
                       "the logon string read back");

    char *result = nullptr;
    char text[256] = "";
    // The input is deliberately cut off inside a tag. The call must return -1, write the fixed
    // text checked next, and leave result null.
    check.Equal(library.getMeasurementsCollection("", "<Properties><prop", &result, text,
                                                  sizeof text),
                -1, "a collection from a text that is not XML");
    check.Equal(text, "Error Loading XML.", "its text");
    check.True(result == nullptr, "no document for it");
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

// The first statistic and instance of V$SYSSTAT, as browsing names them.
bool FirstStatistic(const Context &context, Check &check, std::string &item) {
    const Library &library = context.library;
    // Returns false without terminateMonitor when the start fails.
    if (!Init(library, check))
        return false;
    const Logon &logon = context.logon;
    bool found = false;
    // Logs in with three empty trailing arguments. The names below are read only after a
    // successful login.
    if (check.Equal(library.setLoginInfo(logon.user.c_str(), logon.password.c_str(),
                                         logon.server.c_str(), "", "", ""),
                    0, "SetLoginInfo")) {
        const std::string counter = TakeString(library, library.getCounterById("V$SYSSTAT", 0));
        const std::string instance = TakeString(library, library.getInstanceById("V$SYSSTAT", 0));
        // A counter c and an instance i give the item "V$SYSSTAT/c/i", the form tss_get_new_data
        // is asked for.
        item = "V$SYSSTAT/" + counter + "/" + instance;
        // The item counts as found only when neither name read back as the text <null>.
        found = counter != "<null>" && instance != "<null>";
    }
    // Runs whether or not the login succeeded, so this API's state is ended before the tss_ calls
    // begin.
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
    return check.True(found, "V$SYSSTAT names a counter and an instance");
}

// Collects everything one tss_get_new_data call hands back, copied into owned strings.
struct TssOutcome {
    bool ok = false;
    int code = 0; // written only on failure
    std::string text;
    // Overwritten from the item's value, which is preset to -1, so -1 remains when the library
    // writes nothing.
    double value = -1;
    std::string itemText;
};

TssOutcome Pull(const Library &library, const Logon &logon, const std::string &password,
                const std::string &item) {
    // These names differ in case from the ones TssMainPath gives tss_get_browse_data. The good
    // pull must succeed with them. The password is passed separately so the refused pull can reuse
    // the server and user.
    const TssParameter params[] = {{"Server", logon.server.c_str()},
                                   {"USR", logon.user.c_str()},
                                   {"pwd", password.c_str()}};
    // One item whose value is preset to -1 and errorText to null; the library writes its result
    // into these fields.
    TssValueItem items[] = {{item.c_str(), -1, nullptr}};
    TssOutcome outcome;
    char *text = nullptr;
    // The counts 3 and 1 must match the sizes of params and items.
    outcome.ok = library.tssGetNewData(0, 0, params, 3, items, 1, &outcome.code, &text);
    // Each returned buffer is copied, with null becoming "<null>", before it is handed back to
    // tssReleaseBuffer.
    outcome.text = text != nullptr ? text : "<null>";
    library.tssReleaseBuffer(text);
    outcome.value = items[0].value;
    outcome.itemText = items[0].errorText != nullptr ? items[0].errorText : "<null>";
    library.tssReleaseBuffer(items[0].errorText);
    return outcome;
}

void TssMainPath(const Context &context, Check &check) {
    const Library &library = context.library;
    std::string item;
    // Runs a full InitMonitor/TerminateMonitor cycle of the other API just to learn the item name,
    // and gives up if no name is found.
    if (!FirstStatistic(context, check, item))
        return;
    // Prefilled so the check below fails if tss_init_monitor never writes its text.
    char text[256] = "untouched";
    // Returns without tss_terminate_monitor when the start fails.
    if (!check.Equal(library.tssInitMonitor(0, text, sizeof text), 0, "tss_init_monitor"))
        return;
    check.Equal(text, "", "tss_init_monitor's text");
    const Logon &logon = context.logon;
    const TssParameter params[] = {{"server", logon.server.c_str()},
                                   {"usr", logon.user.c_str()},
                                   {"pwd", logon.password.c_str()}};
    char *document = nullptr;
    char *error = nullptr;
    int code = 0; // written only on failure
    check.True(library.tssGetBrowseData(0, 0, params, 3, &document, &code, &error),
               "tss_get_browse_data");
    check.Equal(code, 0, "tss_get_browse_data's code");
    check.True(error == nullptr, "no error text from tss_get_browse_data");
    // Copied before release; a null document becomes "", so every Contains check below fails.
    const std::string browse = document != nullptr ? document : "";
    library.tssReleaseBuffer(document);
    library.tssReleaseBuffer(error);
    // Each object name only has to appear somewhere in the browse text.
    for (const char *object : {"V$SYSSTAT", "V$SESSTAT", "CUSTOM"})
        check.Contains(browse, object, "the browse document");

    const TssOutcome good = Pull(library, logon, logon.password, item);
    check.True(good.ok, "tss_get_new_data of " + item);
    check.Equal(good.code, 0, "its code");
    check.Equal(good.itemText, "<null>", "its item's text");
    // A value of -1 left from the preset would fail here.
    check.True(good.value >= 0, "its value is not negative");

    // A distinctive password lets the Lacks check below prove the error text does not echo it.
    const std::string wrong = "abi-wrong-password-9";
    const TssOutcome refused = Pull(library, logon, wrong, item);
    check.True(!refused.ok, "tss_get_new_data with a wrong password fails");
    check.Equal(refused.code, -1, "its code");
    const std::string logonFailed = CatalogueText(library, -95016);
    // Compares only up to the catalogue's "%1" placeholder, so template "A %1 B" compares "A ".
    // Without "%1", find gives npos and both whole strings are compared.
    check.Equal(refused.text.substr(0, logonFailed.find("%1")),
                logonFailed.substr(0, logonFailed.find("%1")), "the start of its text");
    check.Lacks(refused.text, wrong, "its text and the password");
    check.Equal(library.tssTerminateMonitor(), 0, "tss_terminate_monitor");
}

} // namespace

// The cases run under these labels in the listed order.
std::vector<Case> DocumentCases() {
    return {
        {"xml: collection documents are well-formed, list the objects, give the logon back",
         CollectionDocuments},
        {"tss: init, the browse document, a pull, a wrong password", TssMainPath},
    };
}

} // namespace abi
