// A catalogue as catalg holds it in memory between LoadDB and CloseDB.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace xtal {

// One numeric field as the catalogue declares it; its position is its number.
struct CatalogueField {
  std::wstring name;
  std::wstring unit;
};

struct CatalogueEntry {
  std::wstring name;
  std::wstring source;
  // One slot per declared field, empty where the entry gives no value.
  std::vector<std::optional<double>> values;
};

struct Catalogue {
  std::vector<CatalogueField> fields;
  std::vector<CatalogueEntry> entries;
};

// Why a catalogue could not be loaded, as one line for the user.
struct LoadError {
  std::wstring message;
};

}  // namespace xtal
