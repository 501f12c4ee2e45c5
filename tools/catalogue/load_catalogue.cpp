/*
 * Checks the bytes, gives the rewritten text to the XML reader, then turns the positions that come
 * back, both of unread values and of a fault that ends the load, from places in the checked text
 * into places in the file.
 */
#include "catalogue/load_catalogue.h"

#include "catalogue/catalogue_xml.h"

namespace xtal {

Catalogue loadCatalogue(std::string_view bytes, std::vector<UnreadValue>* unread) {
  if (bytes.size() > kLargestCatalogueFile) throw CatalogueError(u"larger than 16 MiB");
  const CatalogueText text = checkCatalogueText(bytes);
  // Values already in the caller's vector keep their positions; only those this load adds are
  // translated.
  const std::size_t first = unread == nullptr ? 0 : unread->size();
  // Positions in the checked text become positions in the file, all in one
  // pass over the text.
  const auto placeUnread = [&] {
    if (unread == nullptr) return;
    std::vector<TextPosition> places;
    for (std::size_t i = first; i < unread->size(); ++i)
      places.push_back((*unread)[i].error.position());
    places = text.inFile(places);
    for (std::size_t i = first; i < unread->size(); ++i) {
      UnreadValue& value = (*unread)[i];
      value.error = value.error.at(places[i - first]);
    }
  };
  try {
    Catalogue catalogue = readCatalogueXml(text.utf8(), unread);
    placeUnread();
    return catalogue;
  } catch (const CatalogueError& error) {
    placeUnread();
    throw error.at(text.inFile(error.position()));
  }
}

}  // namespace xtal
