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

// The texts the floors write, as each unit type spells them.
template <typename Unit>
struct FloorTexts;
template <>
struct FloorTexts<char16_t> {
  static constexpr const char16_t* file = u"DBXtal.xml";
  static constexpr const char16_t* heading = u"PQuartz;";
  static constexpr const char16_t* entryTag = u"I";
  static constexpr const char16_t* end = u";";
  static constexpr const char16_t* descriptor[] = {u"Tolerance;", u"ft0;", u"%;"};
};
template <>
struct FloorTexts<wchar_t> {
  static constexpr const wchar_t* file = L"DBXtal.xml";
  static constexpr const wchar_t* heading = L"PQuartz;";
  static constexpr const wchar_t* entryTag = L"I";
  static constexpr const wchar_t* end = L";";
  static constexpr const wchar_t* descriptor[] = {L"Tolerance;", L"ft0;", L"%;"};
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
  out.append(Texts::heading);
  std::int32_t fieldCount = 0;
  const std::int32_t count = catalogue.loadDB(Texts::file, &fieldCount);
  Unit name[256];
  for (std::int32_t record = 1; record <= count; ++record) {
    catalogue.readPCharDB(record, 1, name);
    name[255] = 0;
    out.append(Texts::entryTag);
    out.append(name);
    out.append(Texts::end);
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
  catalogue.loadDB(Texts::file, &fieldCount);
  Unit name[256];
  catalogue.readPCharDB(record, 1, name);
  name[255] = 0;
  catalogue.closeDB();
  DirectText<Unit> out(dest, capacity);
  out.append(name);
  out.append(Texts::end);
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
  catalogue.loadDB(FloorTexts<Unit>::file, &fieldCount);
  values.resize(static_cast<std::size_t>(fieldCount));
  catalogue.readNumDB(record, values.data(), fieldCount - 1);
  catalogue.closeDB();
  return sum;
}

// GetValCompo's floor: the three fields of the English descriptor.
template <typename Unit>
std::size_t descriptorDirectly(Unit* dest, std::size_t capacity) {
  DirectText<Unit> out(dest, capacity);
  for (const Unit* field : FloorTexts<Unit>::descriptor) out.append(field);
  return out.length();
}

}  // namespace hxbench
