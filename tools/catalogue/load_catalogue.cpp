/*
 * Checks a whole catalogue's size and text, then parses it and restates the place of a fault for
 * the file.
 */
#include "load_catalogue.h"

#include "catalogue_xml.h"

namespace xtal {

Catalogue loadCatalogue(std::string_view bytes) {
  if (bytes.size() > kLargestCatalogueFile) throw CatalogueError(u"larger than 16 MiB");
  const CatalogueText text = checkCatalogueText(bytes);
  // Only the parse is inside: errors from the checks above pass on unchanged.
  try {
    return readCatalogueXml(text.utf8());
  } catch (const CatalogueError& error) {
    throw error.at(text.inFile(error.position()));
  }
}

}  // namespace xtal
