/*
 * Answers queries on a loaded catalogue. Entries are records of offsets and lengths into one
 * shared text and one shared value array, so entry() hands out views and pointers into them and
 * copies no text or values.
 */
#include "catalogue/catalogue.h"

#include <algorithm>

namespace xtal {

std::optional<double> CatalogueValues::of(std::size_t field) const {
  // Binary search, which relies on the ascending field order. It stops at the first value whose
  // field is not below the one asked: with fields 1 and 4 given, asking for 3 stops at 4, so the
  // field must still be compared.
  const CatalogueValue* found =
      std::lower_bound(begin_, end_, field,
                       [](const CatalogueValue& value, std::size_t f) { return value.field < f; });
  if (found == end_ || found->field != field) return std::nullopt;
  return found->value;
}

CatalogueEntry Catalogue::entry(std::size_t index) const {
  const EntryRecord& record = entries_[index];
  const std::u16string_view text(text_);
  const CatalogueValue* values = values_.data() + record.valuesAt;
  return {text.substr(record.nameAt, record.nameLength),
          text.substr(record.sourceAt, record.sourceLength),
          CatalogueValues(values, values + record.valueCount)};
}

std::optional<std::size_t> Catalogue::fieldNumber(std::u16string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) return i;
  }
  return std::nullopt;
}

std::size_t Catalogue::memoryBytes() const {
  // Capacities rather than sizes, since unused room is held in memory too.
  std::size_t bytes = sizeof(*this) + fields_.capacity() * sizeof(CatalogueField) +
                      text_.capacity() * sizeof(char16_t) +
                      entries_.capacity() * sizeof(EntryRecord) +
                      values_.capacity() * sizeof(CatalogueValue);
  for (const CatalogueField& field : fields_)
    bytes += (field.name.capacity() + field.unit.capacity()) * sizeof(char16_t);
  return bytes;
}

}  // namespace xtal
