// Arbitrary bytes through the XML entry points and the document code beneath them,
// without a database: an initialised monitor whose client library refuses every logon
// (fuzz/refusing_client.cpp).
//   - as a properties document: both collection forms, which must fail at the logon;
//   - as user data: GetUserDataStr, whose logon string must read back;
//   - as a counters document: PrepareXmlCountersEx, which must fail at the logon, and
//     counter preparation itself, whose result must be XML without measurement children;
//   - as names: a collection document written from them must read back to them.
// Any broken expectation aborts, which the fuzzer reports as a crash.
#include "include/dbgauge.h"
#include "monitor/module.h"
#include "oracle/logon_string.h"
#include "tests/xml/fed_objects.h"
#include "xml/collection_writer.h"
#include "xml/escape.h"
#include "xml/measurement_describer.h"
#include "xml/xml_document.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Expect(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_xml: broken expectation: %s\n", what);
        std::abort();
    }
}

bool Initialised() {
    static const bool initialised = [] {
        int flag = 0;
        char error[1024] = "";
        if (InitMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) != 0) {
            std::fprintf(stderr, "fuzz_xml: InitMonitor failed: %s\n", error);
            return false;
        }
        return true;
    }();
    return initialised;
}

char *const kUntouched = reinterpret_cast<char *>(static_cast<uintptr_t>(0x1));

void Collections(const char *text) {
    for (auto call : {GetMeasurementsCollection, GetMeasurementsCollectionEx}) {
        char *result = kUntouched;
        char error[48];
        std::memset(error, 'X', sizeof error);
        Expect(call("L", text, &result, error, sizeof error) == -1, "a collection without a logon fails");
        Expect(result == kUntouched, "a failed collection leaves the result alone");
        Expect(std::memchr(error, '\0', sizeof error) != nullptr, "the failure text is terminated");
    }
}

void UserData(const char *text) {
    char *result = kUntouched;
    const int rc = GetUserDataStr("L", text, &result);
    if (rc == 1) {
        LogonFields fields;
        Expect(std::strlen(result) <= kLogonStringMax, "a logon string fits");
        Expect(std::strlen(result) == kLogonStringMax || ReadLogonFields(result, fields),
               "a logon string that was not cut reads back");
        FreeMonitorStringAllocation(&result);
        Expect(result == nullptr, "a released result is null");
    } else {
        Expect(rc == 0, "GetUserDataStr answers 0 or 1");
        if (result != kUntouched) {
            Expect(result != nullptr && result[0] == '\0' && HostTextLength(text) == 0,
                   "only an empty document gives an empty logon string");
            FreeMonitorStringAllocation(&result);
        }
    }
}

void Counters(const char *text) {
    char *result = kUntouched;
    char error[256];
    Expect(PrepareXmlCountersEx("L", text, &result, 0, error, sizeof error) == 1,
           "a preparation without a logon fails");
    Expect(result == kUntouched, "a failed preparation leaves the result alone");

    Module &module = TheModule();
    const ObjectDescriber describer(module.state.objects, module.config);
    XmlDocument document;
    std::string prepared;
    if (!document.PrepareCounters(text, describer, prepared))
        return;
    pugi::xml_document written;
    Expect(written.load_string(prepared.c_str(), pugi::parse_full).status == pugi::status_ok,
           "the prepared document is XML");
    Expect(!written.document_element().child("measurement"),
           "no measurement is left below the root element");
}

// Names made of the text's first three lines; a name must not hold a tab or a carriage
// return, which any XML reader turns into a space inside an attribute value.
void Names(const std::string &text) {
    std::string parts[3];
    size_t start = 0;
    for (std::string &part : parts) {
        const size_t end = std::min(text.find('\n', start), text.size());
        part = text.substr(start, end - start);
        if (part.find_first_of(std::string("\t\r\0", 3)) != std::string::npos)
            return;
        start = std::min(end + 1, text.size());
    }
    xml_test::OfflineSources sources;
    ObjectList objects;
    objects.push_back(std::make_unique<xml_test::NamedObject>(
        parts[0], sources, xml_test::Lists{{parts[1]}, {parts[2]}}));
    TextBuffer out;
    WriteCollection(out, CollectionForm::Compact, objects, sources.config, {parts[2], parts[1], parts[0]});
    pugi::xml_document document;
    const std::string written(out.view());
    Expect(document.load_string(written.c_str()).status == pugi::status_ok, "the collection is XML");
    const pugi::xml_node object = document.child("PerformanceMonitor").child("object");
    Expect(parts[0] == object.attribute("name").value(), "the object's name reads back");
    Expect(parts[1] == object.child("counters").child("counter").attribute("name").value(),
           "the counter's name reads back");
    Expect(parts[2] == object.child("instances").child("instance").attribute("name").value(),
           "the instance's name reads back");
    XmlDocument reader;
    LogonProperties logon;
    Expect(reader.ReadLogonProperties(written.c_str(), MonitorDataQueryBase(), logon),
           "the monitor data loads");
    Expect(logon.user == parts[2] && logon.password == parts[1] && logon.server == parts[0],
           "the monitor data reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!Initialised())
        std::abort();
    // Four NUL bytes end the text whether it is read as bytes or as UTF-16.
    std::string text(reinterpret_cast<const char *>(data), size);
    text.append(4, '\0');
    Collections(text.c_str());
    UserData(text.c_str());
    Counters(text.c_str());
    Names(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
