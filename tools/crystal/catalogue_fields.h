// The catalogue's numeric fields 0 to 3, which the plug-in reads by position
// as R1, C1, C0 and L1: the one place that order is written.
#pragma once

#include <array>
#include <cstddef>

#include "crystal/crystal.h"

namespace xtal {

struct CrystalField {
  const char* name;  // the field's declared name, "R1"
  const char* unit;  // "Ω"
  double Crystal::*value;
};

inline constexpr std::size_t kCrystalFieldCount = 4;
inline constexpr CrystalField kCrystalFields[kCrystalFieldCount] = {
    {"R1", "Ω", &Crystal::r1Ohm},
    {"C1", "F", &Crystal::c1F},
    {"C0", "F", &Crystal::c0F},
    {"L1", "H", &Crystal::l1H},
};

using CrystalFieldValues = std::array<double, kCrystalFieldCount>;

// The crystal of fields 0 to 3, and back.
Crystal crystalFromFields(const CrystalFieldValues& values);
CrystalFieldValues fieldsOf(const Crystal& crystal);

}  // namespace xtal
