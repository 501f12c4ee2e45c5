// The floors: the library calls and text appends of an export made directly
// by a host, without the plug-in. One definition for the portable benchmarks
// and for the Windows timing program, so both measure against the same work.
// `Unit` is a host text unit (char16_t, or wchar_t on Windows); `Catalogue`
// holds the catalogue library's entry points loadDB, readPCharDB, readNumDB
// and closeDB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hxbench {

// An ASCII text spelt in host text units, NUL included.
template <typename Unit, std::size_t N>
struct UnitText {
  Unit units[N];
};
template <typename Unit, std::size_t N>
constexpr UnitText<Unit, N> unitText(const char (&ascii)[N]) {
  UnitText<Unit, N> text{};
  for (std::size_t i = 0; i < N; ++i) text.units[i] = static_cast<Unit>(ascii[i]);
  return text;
}

// The texts the floors write.
template <typename Unit>
struct FloorTexts {
  static constexpr auto file = unitText<Unit>("DBXtal.xml");
  static constexpr auto heading = unitText<Unit>("PQuartz;");
  static constexpr auto entryTag = unitText<Unit>("I");
  static constexpr auto end = unitText<Unit>(";");
  static constexpr auto descriptorName = unitText<Unit>("Tolerance;");
  static constexpr auto descriptorFormat = unitText<Unit>("ft0;");
  static constexpr auto descriptorUnit = unitText<Unit>("%;");
};

// A floor's text writer: appends into a host buffer with a running length,
// cut at capacity - 1 units and a NUL, as a plain loop would.
template <typename Unit>
class DirectText {
 public:
  DirectText(Unit* dest, std::size_t capacity) : dest_(dest), limit_(capacity - 1) {}

  void append(const Unit* text) {
    const std::size_t count = std::min(std::char_traits<Unit>::length(text), limit_ - length_);
    std::memcpy(dest_ + length_, text, count * sizeof(Unit));
    length_ += count;
    dest_[length_] = 0;
  }
  std::size_t length() const { return length_; }

 private:
  Unit* dest_;
  std::size_t limit_;
  std::size_t length_ = 0;
};

// GetCompo's floor: the heading, then the catalogue bracket with "I" + name +
// ";" for each entry, the name cut to 255 units. Answers the length written.
template <typename Unit, typename Catalogue>
std::size_t listDirectly(const Catalogue& catalogue, Unit* dest, std::size_t capacity) {
  using Texts = FloorTexts<Unit>;
  DirectText<Unit> out(dest, capacity);
  out.append(Texts::heading.units);
  std::int32_t fieldCount = 0;
  const std::int32_t count = catalogue.loadDB(Texts::file.units, &fieldCount);
  Unit name[256];
  for (std::int32_t record = 1; record <= count; ++record) {
    catalogue.readPCharDB(record, 1, name);
    name[255] = 0;
    out.append(Texts::entryTag.units);
    out.append(name);
    out.append(Texts::end.units);
  }
  catalogue.closeDB();
  return out.length();
}

// InfoCompo's floor: the catalogue bracket reading one name, then name + ";".
template <typename Unit, typename Catalogue>
void entryTextDirectly(const Catalogue& catalogue, std::int32_t record, Unit* dest,
                       std::size_t capacity) {
  using Texts = FloorTexts<Unit>;
  std::int32_t fieldCount = 0;
  catalogue.loadDB(Texts::file.units, &fieldCount);
  Unit name[256];
  catalogue.readPCharDB(record, 1, name);
  name[255] = 0;
  catalogue.closeDB();
  DirectText<Unit> out(dest, capacity);
  out.append(name);
  out.append(Texts::end.units);
}

// InitParCompo's floor: the 20 parameter cells converted, then the catalogue
// bracket reading the numeric fields of one record into `values`. Answers the
// cells' sum, for the caller to keep.
template <typename Unit, typename Catalogue, typename StrHepToFloat>
double elementValuesDirectly(const Catalogue& catalogue, StrHepToFloat* strHepToFloat,
                             const std::byte* cells, std::size_t cellSize, std::int32_t record,
                             std::vector<double>& values) {
  double sum = 0;
  for (std::size_t cell = 0; cell < 20; ++cell) {
    sum += strHepToFloat(reinterpret_cast<const Unit*>(cells + cellSize * cell));
  }
  std::int32_t fieldCount = 0;
  catalogue.loadDB(FloorTexts<Unit>::file.units, &fieldCount);
  values.resize(static_cast<std::size_t>(fieldCount));
  catalogue.readNumDB(record, values.data(), fieldCount - 1);
  catalogue.closeDB();
  return sum;
}

// GetValCompo's floor: the three fields of the English descriptor.
template <typename Unit>
std::size_t descriptorDirectly(Unit* dest, std::size_t capacity) {
  using Texts = FloorTexts<Unit>;
  DirectText<Unit> out(dest, capacity);
  out.append(Texts::descriptorName.units);
  out.append(Texts::descriptorFormat.units);
  out.append(Texts::descriptorUnit.units);
  return out.length();
}

}  // namespace hxbench
