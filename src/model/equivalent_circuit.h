// The crystal's equivalent circuit as the simulator's elements: C0 across the
// two pins and the series chain R1, L1, C1 from pin 0 to pin 1. One row per
// element record, written in this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hx::model {

// Element kinds of the host's simulator, by their codes.
enum class ElementKind : std::uint16_t { Resistor = 2, Inductor = 3, Capacitor = 10 };

// The catalogue's numeric fields, in their order in a record.
enum class CatalogueField : std::size_t { R1 = 0, C1 = 1, C0 = 2, L1 = 3 };
inline constexpr std::size_t kCatalogueFieldsUsed = 4;

// Marks an element record and each of its terminals.
inline constexpr std::uint32_t ElementMarker = 0x2E808424;

inline constexpr std::uint16_t kTerminalCount = 2;
inline constexpr std::int16_t kNoPin = -1;

// One terminal: the element it joins (as an offset from the first id), which
// terminal of that element (0 its terminal 1, 1 its terminal 2), and the
// component pin it carries.
struct Terminal {
  std::uint16_t linkOffset;
  std::uint8_t linkSide;
  std::int16_t pin;
};

// One element: its name, its kind, its id as an offset from the first id, its
// two terminals, and the catalogue field that is its value.
struct ElementRow {
  std::string_view name;
  ElementKind kind;
  std::uint16_t idOffset;
  Terminal terminal1;
  Terminal terminal2;
  CatalogueField value;
};

// Pin 0 joins terminal 1 of C0 and R1; pin 1 joins terminal 2 of C0 and C1;
// R1, L1 and C1 meet terminal 2 to terminal 1. The links are symmetric.
inline constexpr std::size_t kElementCount = 4;
inline constexpr ElementRow kEquivalentCircuit[kElementCount] = {
    // name kind                    id  terminal 1      terminal 2      value
    {"C0", ElementKind::Capacitor, 0, {1, 0, 0}, {3, 1, 1}, CatalogueField::C0},
    {"R1", ElementKind::Resistor, 1, {0, 0, kNoPin}, {2, 0, kNoPin}, CatalogueField::R1},
    {"L1", ElementKind::Inductor, 2, {1, 1, kNoPin}, {3, 0, kNoPin}, CatalogueField::L1},
    {"C1", ElementKind::Capacitor, 3, {2, 1, kNoPin}, {0, 1, kNoPin}, CatalogueField::C1},
};

}  // namespace hx::model
