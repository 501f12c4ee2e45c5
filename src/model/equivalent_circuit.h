// The crystal's equivalent circuit as the simulator's elements: a shunt
// capacitance across the two pins and a series chain of three elements from
// pin 0 to pin 1. One row per element record, written in this order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hx::model {

// Element kind codes of the host's simulator.
inline constexpr std::uint16_t capacitanceKind = 10;
inline constexpr std::uint16_t seriesFirstKind = 2;
inline constexpr std::uint16_t seriesSecondKind = 3;

// Marks an element record and each of its terminals.
inline constexpr std::uint32_t ElementMarker = 0x2E808424;

inline constexpr std::uint16_t terminalCount = 2;
inline constexpr std::int16_t noPin = -1;

// One terminal: the element it joins (as an offset from the first id), which
// terminal of that element (0 its terminal 1, 1 its terminal 2), and the
// component pin it carries.
struct Terminal {
  std::uint16_t linkOffset;
  std::uint8_t linkSide;
  std::int16_t pin;
};

// One element: its kind, its id as an offset from the first id, its two
// terminals, and which catalogue field is its value.
struct ElementRow {
  std::uint16_t kind;
  std::uint16_t idOffset;
  Terminal terminal1;
  Terminal terminal2;
  std::size_t valueField;
};

// Pin 0 joins terminal 1 of rows 0 and 1; pin 1 joins terminal 2 of rows 0
// and 3; rows 1, 2 and 3 meet terminal 2 to terminal 1. The links are
// symmetric.
inline constexpr std::size_t elementCount = 4;
inline constexpr ElementRow equivalentCircuit[elementCount] = {
    // kind            id  terminal 1      terminal 2      field
    {capacitanceKind, 0, {1, 0, 0}, {3, 1, 1}, 2},           // shunt C0 across the pins
    {seriesFirstKind, 1, {0, 0, noPin}, {2, 0, noPin}, 0},   // series, from pin 0
    {seriesSecondKind, 2, {1, 1, noPin}, {3, 0, noPin}, 3},  // series, middle
    {capacitanceKind, 3, {2, 1, noPin}, {0, 1, noPin}, 1},   // series, to pin 1
};

// The catalogue fields the table uses: 0 to 3.
inline constexpr std::size_t catalogueFieldsUsed = 4;

}  // namespace hx::model
