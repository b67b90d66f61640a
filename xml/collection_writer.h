// The measurement collection documents: everything that can be measured on one database,
// written directly as text.
#pragma once

#include "objects/object_info.h"
#include "xml/text_buffer.h"
#include "xml/xml_document.h"

class ConfigResults;

enum class CollectionForm {
    // Per object its instances as nested "object" elements of class "instance", each
    // with one "counter" line per counter carrying the value string ("id"), the name, the
    // description and the display name ("OnlinePresentationName").
    Full,
    // Per object one "instances" list and one "counters" list (names and descriptions).
    Compact,
};

// Appends the whole document to out: the declaration, "<PerformanceMonitor>", one block
// per object in list order, the monitor-data block with the three logon values and
// "</PerformanceMonitor>". Every written value is escaped with EscapeXml. Lines end with
// one line feed, except that each "</object>" is followed directly by what comes next.
// Each object's instance list and then its counter list are loaded when they are not
// loaded yet. Throws std::bad_alloc when memory runs out.
void WriteCollection(TextBuffer &out, CollectionForm form, const ObjectList &objects,
                     const ConfigResults &config, const LogonProperties &logon);
