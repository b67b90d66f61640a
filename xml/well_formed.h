// The strict judge of a document before it is parsed: XML 1.0 well-formedness over UTF-8
// text. The DOM parser beneath is lenient (it reads "&#0;" as the end of a value, keeps
// undeclared entities as written, takes duplicate attributes, bare "&" and "<" in
// attribute values); every text the document reader loads passes this check first.
#pragma once

#include <string_view>

// True when text is one well-formed XML 1.0 document: valid UTF-8 of allowed characters
// (a byte-order mark may open it), an optional XML declaration at the very start, one
// root element with comments, processing instructions and blanks beside it; names as
// XML names them, every tag closed by its own name, attribute names unique within a tag,
// no "<" in an attribute value, only the five predefined entities and character
// references to allowed characters, no "]]>" in character data, comments without "--".
// A document type declaration is refused whatever it holds.
bool IsWellFormedXml(std::string_view text);
