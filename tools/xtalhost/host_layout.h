// The byte layouts this host hands to the plug-in. All integers are
// little-endian; a host array's signed 64-bit record count sits in the 8 bytes
// before its first record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xtalhost {

inline constexpr std::size_t kArrayCountBytes = 8;

// One row of the module table handed to PElectro.
namespace ModuleRow {
inline constexpr std::size_t size = 64;
inline constexpr std::size_t name = 0;  // UTF-16 file name, NUL-terminated when shorter
inline constexpr std::size_t nameUnits = 17;
inline constexpr std::size_t handle = 40;  // 64-bit module handle; 0 ends the table
}  // namespace ModuleRow

// One component instance of the schematic.
namespace CompoRec {
inline constexpr std::size_t size = 6680;
inline constexpr std::size_t ident = 0;         // 32-bit, matched against OwnerRow::ident
inline constexpr std::size_t catalogIndex = 4;  // 16-bit catalogue entry, from 0
inline constexpr std::size_t kindName = 6;      // 10 UTF-16 units
inline constexpr std::size_t kindNameUnits = 10;
inline constexpr std::size_t symbolWidth = 36;   // 16-bit, pixels
inline constexpr std::size_t symbolHeight = 38;  // 16-bit, pixels
inline constexpr std::size_t pinCount = 50;      // 16-bit
inline constexpr std::size_t pins = 52;          // pin i at pins + pinSize * i
inline constexpr std::size_t pinSize = 12;
inline constexpr std::size_t pinX = 0;            // within a pin: 16-bit
inline constexpr std::size_t pinY = 2;            // within a pin: 16-bit
inline constexpr std::size_t paramText = 5666;    // cell i at paramText + paramCellSize * i
inline constexpr std::size_t paramCellSize = 32;  // 16 UTF-16 units
}  // namespace CompoRec

// One row of the owner table handed to NumChgCompo.
namespace OwnerRow {
inline constexpr std::size_t size = 64;
inline constexpr std::size_t ident = 48;  // 32-bit
}  // namespace OwnerRow

// One primitive element of the simulator.
namespace ElemRec {
inline constexpr std::size_t size = 152;
inline constexpr std::size_t marker = 0;          // 32-bit kElementMarker
inline constexpr std::size_t kind = 4;            // 16-bit element kind
inline constexpr std::size_t componentIndex = 8;  // 32-bit owning instance
inline constexpr std::size_t id = 16;             // 16-bit element id
inline constexpr std::size_t terminalCount = 18;  // 16-bit
inline constexpr std::size_t values = 72;         // 10 x 64-bit float; values[0] the value

// Terminal t (0 or 1): its marker, the id and terminal of the element it
// joins (linkSide 0 that element's first terminal, 1 its second), and the
// component pin it carries (-1 for none).
inline constexpr std::size_t terminalMarker[2] = {24, 36};    // 32-bit kElementMarker
inline constexpr std::size_t terminalLinkId[2] = {28, 40};    // 16-bit
inline constexpr std::size_t terminalLinkSide[2] = {30, 42};  // 8-bit
inline constexpr std::size_t terminalPin[2] = {44, 46};       // 16-bit signed
}  // namespace ElemRec

inline constexpr std::uint32_t kElementMarker = 0x2E808424;

// The simulator's element kinds.
enum class ElementKind : std::uint16_t { Resistor = 2, Inductor = 3, Capacitor = 10 };

}  // namespace xtalhost
