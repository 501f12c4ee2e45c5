/*
 * Gives two catalogue readers one interface, so that a caller can treat them alike. One forwards
 * each call to the catalogue library; the other holds a catalogue parsed from the file, together
 * with the values that could not be read, grouped by entry when it is built. Records count from 1
 * at the interface, while the parsed catalogue and its lists count from 0.
 */
#include "xtalhost/commands/catalogue_source.h"

#include <filesystem>

#include "catalogue/load_catalogue.h"
#include "text/message_text.h"
#include "text/utf.h"

namespace xtalhost {
namespace {

// Copies unit by unit, which keeps surrogate pairs intact where wchar_t has 16 bits, as on
// Windows.
std::wstring wideOf(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class LibraryCatalogue final : public CatalogueSource {
 public:
  LibraryCatalogue(const Library& library, const std::wstring& file) : catalogue_(library, file) {}

  int records() const override { return catalogue_.records(); }
  int numericFields() const override { return catalogue_.numericFields(); }
  std::wstring fieldName(int field) const override { return catalogue_.fieldName(field); }
  std::wstring name(int record) const override { return catalogue_.name(record); }
  std::wstring source(int record) const override { return catalogue_.source(record); }
  std::vector<double> numbers(int record) const override { return catalogue_.numbers(record); }
  int givenFields(int record) const override { return catalogue_.givenFields(record); }
  std::vector<Unread> unread(int) const override { return {}; }

 private:
  Catalogue catalogue_;
};

class FileCatalogue final : public CatalogueSource {
 public:
  // value.entry is already an index from 0, so it is used without the shift that record numbers
  // need. The reason can quote text from the file, hence the escaping of control characters.
  FileCatalogue(xtal::Catalogue catalogue, const std::vector<xtal::UnreadValue>& unread)
      : catalogue_(std::move(catalogue)), unread_(catalogue_.size()) {
    for (const xtal::UnreadValue& value : unread) {
      const xtal::TextPosition at = value.error.position();
      unread_[value.entry].push_back(
          {static_cast<int>(value.field),
           "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
               xtal::controlsEscaped(xtal::utf8FromWide(wideOf(value.error.reason())))});
    }
  }

  int records() const override { return static_cast<int>(catalogue_.size()); }
  int numericFields() const override { return static_cast<int>(catalogue_.fields().size()); }
  std::wstring fieldName(int field) const override {
    const auto& fields = catalogue_.fields();
    // A negative field turns into a huge size_t and so also gets the empty name.
    return static_cast<std::size_t>(field) < fields.size() ? wideOf(fields[field].name) : L"";
  }
  std::wstring name(int record) const override { return wideOf(entry(record).name); }
  std::wstring source(int record) const override { return wideOf(entry(record).source); }
  std::vector<double> numbers(int record) const override {
    // Values are placed by field number, so a gap stays 0: with three fields and only field 2
    // given as 5, the result is 0, 0, 5. An unreadable value leaves 0 as well; unread() tells it
    // apart.
    std::vector<double> values(catalogue_.fields().size(), 0.0);
    for (const xtal::CatalogueValue& value : entry(record).values)
      values[value.field] = value.value;
    return values;
  }
  int givenFields(int record) const override {
    // Three readable values and one unreadable make 4.
    return static_cast<int>(entry(record).values.size() + unread(record).size());
  }
  std::vector<Unread> unread(int record) const override {
    // Unchecked: record must lie between 1 and records().
    return unread_[static_cast<std::size_t>(record - 1)];
  }

 private:
  xtal::CatalogueEntry entry(int record) const {
    return catalogue_.entry(static_cast<std::size_t>(record - 1));
  }

  // Must stay declared before unread_, whose size is taken from it during construction.
  xtal::Catalogue catalogue_;
  std::vector<std::vector<Unread>> unread_;  // per entry
};

}  // namespace

// Compares names exactly, case included; of two equal names the first wins.
int CatalogueSource::fieldNumber(const std::wstring& name) const {
  for (int field = 0; field < numericFields(); ++field) {
    if (fieldName(field) == name) return field;
  }
  return -1;
}

std::unique_ptr<CatalogueSource> libraryCatalogue(const Library& library,
                                                  const std::wstring& file) {
  return std::make_unique<LibraryCatalogue>(library, file);
}

std::unique_ptr<CatalogueSource> fileCatalogue(const std::wstring& path,
                                               std::vector<xtal::UnreadValue>& unread) {
  // The load fills unread before the constructor sorts it by entry; the caller keeps its own list.
  xtal::Catalogue catalogue = xtal::loadCatalogueFile(std::filesystem::path(path), &unread);
  return std::make_unique<FileCatalogue>(std::move(catalogue), unread);
}

}  // namespace xtalhost
