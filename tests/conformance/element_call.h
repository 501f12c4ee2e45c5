// InitParCompo as a host calls it: a component array, an element array, the
// element index and id counters, and a PTPa value array, all in host memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "component_record.h"
#include "plugin_exports.h"

namespace hxtest {

// A PTPa: the 64-bit count, then the elements; handed over as the address of
// the first element. The last element is followed by an inaccessible page.
class FloatArrayMemory {
 public:
  explicit FloatArrayMemory(const std::vector<double>& values)
      : memory_(sizeof(double), static_cast<std::int64_t>(values.size())) {
    for (std::size_t i = 0; i < values.size(); ++i) put(memory_.record(i), 0, values[i]);
  }
  const double* first() const { return reinterpret_cast<const double*>(memory_.record(0)); }
  void setCount(std::int64_t count) { memory_.setCount(count); }

 private:
  HostArrayMemory memory_;
};

class ElementCall {
 public:
  // `components` component records (zero bytes, every parameter cell empty)
  // and `elements` element records filled with `fill`.
  explicit ElementCall(std::size_t components = 1, std::size_t elements = 4,
                       std::byte fill = std::byte{0xA5})
      : components_(TCompoRec::size, static_cast<std::int64_t>(components)),
        elements_(TElemRec::size, static_cast<std::int64_t>(elements), fill),
        initParCompo_(pluginExport<InitParCompoFn>("InitParCompo")) {}

  std::byte* component(std::size_t i) const { return components_.record(i); }
  std::byte* element(std::size_t i) const { return elements_.record(i); }
  void* componentsVariable() { return components_.variable(); }
  void* elementsVariable() { return elements_.variable(); }

  void setCatalogIndex(std::size_t component, std::uint16_t catalogIndex) {
    put(components_.record(component), TCompoRec::catalogIndex, catalogIndex);
  }
  // Parameter cell `cell` of a component: up to 16 units, NUL-terminated when shorter.
  void setCell(std::size_t component, std::size_t cell, const std::u16string& text) {
    std::byte* at = components_.record(component) + TCompoRec::paramText.unit(cell).offset;
    for (std::size_t i = 0; i < TCompoRec::paramCellUnits; ++i) {
      put(at, 2 * i, i < text.size() ? text[i] : char16_t{0});
    }
  }

  // values[0] of element records first to first + 3.
  std::vector<double> values(std::size_t first) const {
    std::vector<double> result;
    for (std::size_t i = 0; i < 4; ++i)
      result.push_back(get<double>(element(first + i), TElemRec::values.unit(0)));
    return result;
  }

  // The call with the instance's own values.
  std::uint8_t operator()(std::uint16_t index, std::uint16_t language = 9) {
    return initParCompo_(0, index, &elementIndex, components_.variable(), elements_.variable(), 0,
                         &idCounter, 0, language, nullptr, 0);
  }
  // The call with given values (useValues true).
  std::uint8_t withValues(std::uint16_t index, const double* TVal, std::uint16_t language = 9) {
    return initParCompo_(0, index, &elementIndex, components_.variable(), elements_.variable(), 0,
                         &idCounter, 0, language, TVal, 1);
  }

  std::uint16_t elementIndex = 0;
  std::uint16_t idCounter = 0;

 private:
  HostArrayMemory components_;
  HostArrayMemory elements_;
  InitParCompoFn* initParCompo_;
};

}  // namespace hxtest
