// Arbitrary bytes through the XML entry points and the document code beneath them,
// without a database: an initialised monitor whose client library refuses every logon
// (fuzz/refusing_client.cpp).
//   - as a properties document: both collection forms, which must fail at the logon;
//   - as user data: GetUserDataStr, whose logon string must read back;
//   - as a counters document: PrepareXmlCountersEx, which must fail at the logon, and
//     counter preparation itself, whose result must be XML without measurement children;
//   - as names: a collection document written from them must read back to them;
//   - as a document for the well-formedness check, which must stay within the bytes it is
//     given, and whose every accepted document the DOM parser loads with one root.
// The texts end at one NUL byte at the very end of their block, so that a read past the
// terminator is caught by the address sanitizer.
// Any broken expectation aborts, which the fuzzer reports as a crash.
#include "include/dbgauge.h"
#include "monitor/module.h"
#include "oracle/logon_string.h"
#include "tests/xml/fed_objects.h"
#include "xml/collection_writer.h"
#include "xml/escape.h"
#include "xml/host_text.h"
#include "xml/measurement_describer.h"
#include "xml/well_formed.h"
#include "xml/xml_document.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
    const ObjectDescriber describer(module.objects(), module.config);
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
// return, which any XML reader turns into a space inside an attribute value, and must be
// XML text (valid UTF-8 of allowed characters): the writer copies names as they are.
void Names(const std::string &text) {
    std::string parts[3];
    size_t start = 0;
    for (std::string &part : parts) {
        const size_t end = std::min(text.find('\n', start), text.size());
        part = text.substr(start, end - start);
        if (part.find_first_of(std::string("\t\r\0", 3)) != std::string::npos ||
            !IsWellFormedXml("<a>" + EscapeXml(part) + "</a>"))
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

void WellFormed(const uint8_t *data, size_t size) {
    // A block of exactly the input's size, so that a read past its end is seen.
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    const std::string_view text(bytes.get(), size);
    if (!IsWellFormedXml(text))
        return;
    pugi::xml_document document;
    Expect(document.load_buffer(text.data(), text.size(), pugi::parse_full, pugi::encoding_utf8)
                   .status == pugi::status_ok,
           "a well-formed document parses");
    Expect(document.document_element(), "a well-formed document has a root element");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!Initialised())
        std::abort();
    // The host's text: the bytes and one NUL, the last byte of its block.
    const std::unique_ptr<char[]> text(new char[size + 1]);
    if (size > 0)
        std::memcpy(text.get(), data, size);
    text[size] = '\0';
    Collections(text.get());
    UserData(text.get());
    Counters(text.get());
    Names(std::string(reinterpret_cast<const char *>(data), size));
    WellFormed(data, size);
    return 0;
}
