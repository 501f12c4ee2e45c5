// The whole load of a catalogue file, through libxml2 here as through
// XmlLite in catalg.dll: whatever bytes come, a catalogue that keeps to the
// format's limits and holds only clean text, or one short message with a
// place inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalogue/load_catalogue.h"

namespace {

[[noreturn]] void wrong(const char* what) {
  std::fprintf(stderr, "catalogue_load: %s\n", what);
  std::abort();
}

// UTF-16 without a lone surrogate or a U+0000.
bool cleanUtf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == 0) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const xtal::Catalogue catalogue = xtal::loadCatalogue(bytes);
    const std::size_t fields = catalogue.fields().size();
    if (fields > xtal::kMostCatalogueFields) wrong("too many fields");
    for (const xtal::CatalogueField& field : catalogue.fields()) {
      if (field.name.empty() || !cleanUtf16(field.name) || !cleanUtf16(field.unit))
        wrong("a field's name or unit");
    }
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      const xtal::CatalogueEntry entry = catalogue.entry(i);
      if (entry.name.empty() || !cleanUtf16(entry.name) || !cleanUtf16(entry.source))
        wrong("an entry's name or source");
      std::size_t previous = 0;
      bool first = true;
      for (const xtal::CatalogueValue& value : entry.values) {
        if (value.field >= fields || (!first && value.field <= previous))
          wrong("values not in field order, or of no field");
        if (entry.values.of(value.field) != value.value) wrong("a value not found by its field");
        previous = value.field;
        first = false;
      }
    }
    if (catalogue.memoryBytes() > 2 * size + 64 * 1024) wrong("more memory than twice the file");
  } catch (const xtal::CatalogueError& error) {
    if (error.reason().empty() || error.message().size() > 400)
      wrong("a message empty or too long");
    if (error.position().line > size + 2) wrong("a line beyond the file");
  }
  return 0;
}
