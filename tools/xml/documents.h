// The documents the reference host exchanges with the monitor's XML entry points: the
// properties document it sends for a collection, the text of a document file, and the
// measurements of a prepared counters document.
#pragma once

#include "tools/host/xml_exports.h"
#include "tools/run/activation.h"

#include <string>
#include <vector>

namespace xmlhost {

// <Properties> with the props userName, password and serverName, written by an XML writer
// (values escaped).
std::string PropertiesDocument(const std::string &user, const std::string &password,
                               const std::string &server);

// The document with the password of its monitor data (the "password" prop of the
// PerformanceMonitor/monitorData block) set to password: "" takes it out of a document the
// host prints, a password from the usual sources puts it into one the monitor logs on
// with. The text unchanged when it is not XML or has no monitor data.
std::string WithMonitorPassword(const std::string &document, const std::string &password);

// A prop of the document's monitor data ("password", "userName", "serverName"); "" when
// there is none.
std::string MonitorDataValue(const std::string &document, const std::string &prop);

// The text of the file at path, or of standard input for "-"; false with error set when
// it cannot be read.
bool ReadDocument(const std::string &path, std::string &text, std::string &error);

// One watch item per "counter" element of the root element that has an "id": named by its
// OnlinePresentationName (its id when it has none), activated with its id and the logon
// string that GetUserDataStr gives for the document's monitor data, with password when
// the monitor data holds none. False with error set when the text is not XML, its monitor
// data cannot be read or it holds no such counter.
bool CounterItems(const host::XmlExports &exports, const std::string &document,
                  const std::string &password, std::vector<watch::WatchItem> &items,
                  std::string &error);

// CounterItems of the document in the file at path, through the XML exports of the
// library that library has loaded (and initialised).
// The server and user of its monitor data are set for the run's details.
bool CounterItemsOfFile(const host::MonitorLibrary &library, const std::string &path,
                        const std::string &password, std::vector<watch::WatchItem> &items,
                        std::string &server, std::string &user, std::string &error);

} // namespace xmlhost
