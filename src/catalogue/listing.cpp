// GetCompo: the catalogue listing under its localized heading.
#include "catalogue/listing.h"

#include "catalogue/catalogue_library.h"
#include "host/host_text.h"
#include "plugin/exports.h"
#include "plugin/report_numbers.h"
#include "text/local_text.h"

namespace hx::catalogue {

std::size_t listCatalogue(plugin::SharedState& state, void* dest, std::int32_t capacity) {
  host::HostText out(dest, capacity);
  out.assign(text::LocalText(state.textLanguage(), text::kCatalogueHeading));

  CatalogueBracket catalogue(plugin::kListingReports);
  if (!catalogue.open()) return out.length();
  EntryName name;
  ReadPCharDBFn* readPCharDB = catalogue.nameReader();
  if (readPCharDB == nullptr) return out.length();
  // Every record is read even once the text is full; the appends then add nothing.
  catalogue.forEachRecord([&](std::int32_t record) {
    const std::u16string_view entry = name.read(readPCharDB, record);
    out.append(u"I");
    out.append(entry);
    out.append(u";");
  });
  catalogue.close();
  return out.length();
}

}  // namespace hx::catalogue

extern "C" void GetCompo(void* dest, std::int32_t capacity, Arg16 language, Arg16) {
  hx::plugin::lockedCall(language, [&](hx::plugin::SharedState& state) {
    hx::catalogue::listCatalogue(state, dest, capacity);
  });
}
