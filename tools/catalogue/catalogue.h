// A catalogue in memory: its declared numeric fields and its entries, as a
// catalogue file gives them (docs/catalogue.md). Immutable once loaded, so one
// copy may be read by any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xtal {

// The format's limits: the numeric fields a catalogue may declare, the size
// of its file, and the attributes of one element (the format names two; the
// rest are left alone, and an XML reader compares each with all before it).
constexpr std::size_t kMostCatalogueFields = 256;
constexpr std::size_t kLargestCatalogueFile = 16 * 1024 * 1024;  // bytes
constexpr std::size_t kMostAttributes = 16;

// One numeric field as the catalogue declares it; its position is its number.
struct CatalogueField {
  std::u16string name;
  std::u16string unit;  // empty when not given
};

// A value that an entry gives for numeric field `field` (from 0).
struct CatalogueValue {
  std::uint32_t field;
  double value;
};

// The values an entry gives, in ascending field order.
class CatalogueValues {
 public:
  CatalogueValues(const CatalogueValue* begin, const CatalogueValue* end)
      : begin_(begin), end_(end) {}
  const CatalogueValue* begin() const { return begin_; }
  const CatalogueValue* end() const { return end_; }
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  // The value of numeric field `field`; none when the entry does not give it.
  std::optional<double> of(std::size_t field) const;

 private:
  const CatalogueValue* begin_;
  const CatalogueValue* end_;
};

// One entry; its texts and values live as long as the catalogue.
struct CatalogueEntry {
  std::u16string_view name;    // never empty
  std::u16string_view source;  // empty when not given
  CatalogueValues values;
};

class Catalogue {
 public:
  const std::vector<CatalogueField>& fields() const { return fields_; }
  std::size_t size() const { return entries_.size(); }
  // Entry `index`, from 0; index < size().
  CatalogueEntry entry(std::size_t index) const;
  // The number of the field declared as `name`; none when there is none.
  std::optional<std::size_t> fieldNumber(std::u16string_view name) const;
  // The bytes the catalogue holds in memory.
  std::size_t memoryBytes() const;

 private:
  friend class CatalogueBuilder;

  struct EntryRecord {
    std::uint32_t nameAt, nameLength;
    std::uint32_t sourceAt, sourceLength;
    std::uint32_t valuesAt, valueCount;
  };

  std::vector<CatalogueField> fields_;
  std::u16string text_;  // every entry's name and source, one after the other
  std::vector<EntryRecord> entries_;
  std::vector<CatalogueValue> values_;
};

}  // namespace xtal
