// The catalogue library that the host loads (CatalogLib), and the one
// open-read-close bracket in which every export uses it.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "plugin/report_numbers.h"

namespace hx::catalogue {

// The library's entry points, as it exports them.
using LoadDBFn = std::int32_t(const char16_t* fileName, std::int32_t* fieldCount);
using ReadPCharDBFn = void(std::int32_t recordNo, std::int32_t fieldNo, char16_t* buffer);
using ReadNumDBFn = void(std::int32_t recordNo, double* values, std::int64_t lastIndex);
using CloseDBFn = void();

// The catalogue file, always named without a folder.
inline constexpr char16_t kCatalogueFile[] = u"DBXtal.xml";

// The field that holds an entry's name.
inline constexpr std::int32_t kNameField = 1;

// Longest name ReadPCharDB writes, without its NUL.
inline constexpr std::size_t kMaxNameLength = 255;

// One use of the catalogue within one export call, under PluginLock. Every
// entry point is looked up in CatalogLib at its use, never cached; a missing
// one is reported with the export's number (plugin/report_numbers.h).
//
// Once LoadDB has been called, the catalogue is closed on every way out: close()
// on the regular path, and the destructor on early ends and run-time errors,
// which calls CloseDB when it can be found and reports nothing more (the
// report or error that ended the call stands). Every call into the library is
// host code (platform::callHost): an exception it raises ends the export and
// reaches its caller; one that CloseDB raises while the call is already
// unwinding is dropped.
class CatalogueBracket {
 public:
  explicit CatalogueBracket(plugin::MissingEntryReports reports)
      : reports_(reports), uncaughtAtStart_(std::uncaught_exceptions()) {}
  ~CatalogueBracket() noexcept(false);
  CatalogueBracket(const CatalogueBracket&) = delete;
  CatalogueBracket& operator=(const CatalogueBracket&) = delete;

  // Looks up and calls LoadDB("DBXtal.xml"); false after report when missing.
  bool open();

  // Calls visit(recordNo) for every record number from 1 to the count that
  // LoadDB answered, counted in 64 bits, so that a count of 2147483647 ends
  // like any other.
  template <typename Visit>
  void forEachRecord(Visit&& visit) const {
    const std::int64_t count = recordCount_;
    for (std::int64_t record = 1; record <= count; ++record) {
      visit(static_cast<std::int32_t>(record));
    }
  }

  // ReadPCharDB, or null after report when missing.
  ReadPCharDBFn* nameReader() const;

  // Sizes CatalogValues to the field count (new elements 0; a range error
  // when the count is negative), then looks up ReadNumDB: null after report
  // when missing. The values are sized before the look-up, so a negative
  // field count fails even when ReadNumDB is missing.
  ReadNumDBFn* numberReader() const;

  // Reads record `recordNo` into CatalogValues, as sized by numberReader.
  void readNumbers(ReadNumDBFn* readNumDB, std::int32_t recordNo) const;

  // Looks up and calls CloseDB; false after report when missing.
  bool close();

 private:
  plugin::MissingEntryReports reports_;
  int uncaughtAtStart_;
  bool open_ = false;
  std::int32_t recordCount_ = 0;
  std::int32_t fieldCount_ = 0;
};

// A name read through ReadPCharDB: a buffer of 255 units and a NUL.
class EntryName {
 public:
  // Reads field 1 of record `recordNo`, cut to its first 255 units.
  std::u16string_view read(ReadPCharDBFn* readPCharDB, std::int32_t recordNo);

 private:
  char16_t buffer_[kMaxNameLength + 1];
};

}  // namespace hx::catalogue
