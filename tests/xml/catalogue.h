// The message catalogue for in-process XML tests, the fuzz target and the benchmark:
// display names and default descriptions are catalogue messages.
#pragma once

#include "platform/catalogue.h"
#include "support/message_text.h"

#include <string>

namespace xml_test {

// Registers the catalogue at path (without its extension); true when it was read.
inline bool RegisterCatalogue(const std::string &path) {
    MsgHandlerInitFunction();
    return AddResourceFile(path.c_str()) == 0;
}

// Catalogue message id with its arguments, as the library formats it.
template <typename... Args> std::string CatalogueText(int id, Args... args) {
    char text[1024];
    FormatCatalogueMessage(text, sizeof text, id, args...);
    return text;
}

} // namespace xml_test
