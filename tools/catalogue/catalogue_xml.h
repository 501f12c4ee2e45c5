// The XML reader under the catalogue format: XmlLite on Windows, libxml2's
// streaming parser elsewhere. Both are handed the same checked text and report
// it node by node to the same CatalogueBuilder.
#pragma once

#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_error.h"

namespace xtal {

// Reads the document in `utf8` (checked by checkCatalogueText) by the
// catalogue format's rules. Throws CatalogueError with the line and column in
// the text of the first fault: one that makes it not well-formed XML, one the
// reader cannot take, or one that breaks a rule of the format; with `unread`,
// values that are not numbers are gathered there instead (CatalogueBuilder).
Catalogue readCatalogueXml(std::string_view utf8, std::vector<UnreadValue>* unread = nullptr);

}  // namespace xtal
