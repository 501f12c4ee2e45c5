// A host's view of one component record (TCompoRec, 6680 bytes): its fields
// at their documented offsets, and the ones the component exports write.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "test_host.h"

namespace hxtest {

// The symbol geometry: 16 x 16 pixels, two pins, pin 0 at (8, 0) and pin 1 at
// (8, 15), both with pinState 0.
inline void putSymbolGeometry(std::byte* record) {
  put<std::uint16_t>(record, TCompoRec::symbolWidth, 16);
  put<std::uint16_t>(record, TCompoRec::symbolHeight, 16);
  put<std::uint16_t>(record, TCompoRec::pinCount, 2);
  const std::uint16_t pinPositions[2][2] = {{8, 0}, {8, 15}};
  for (std::size_t i = 0; i < 2; ++i) {
    std::byte* pin = record + TCompoRec::pins + TCompoRec::pinSize * i;
    put(pin, TCompoRec::pinX, pinPositions[i][0]);
    put(pin, TCompoRec::pinY, pinPositions[i][1]);
    put<std::uint8_t>(pin, TCompoRec::pinState, 0);
  }
}

// The kind name: "Xtal" and six NUL units.
inline void putKindName(std::byte* record) {
  const char16_t name[10] = {u'X', u't', u'a', u'l'};
  for (std::size_t i = 0; i < TCompoRec::kindName.count; ++i) {
    put(record, TCompoRec::kindName.unit(i), name[i]);
  }
}

inline std::vector<std::byte> recordBytes(const std::byte* record) {
  return std::vector<std::byte>(record, record + TCompoRec::size);
}

// Success when the record holds exactly the expected bytes; otherwise names
// the first differing offsets with what was got and what was expected.
inline testing::AssertionResult sameRecord(const std::byte* record,
                                           const std::vector<std::byte>& expected) {
  std::ostringstream differences;
  int count = 0;
  for (std::size_t i = 0; i < TCompoRec::size; ++i) {
    if (record[i] == expected[i]) continue;
    if (++count <= 12) {
      differences << "\n  byte " << i << ": got 0x" << std::hex << int(record[i]) << ", expected 0x"
                  << int(expected[i]) << std::dec;
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " bytes differ:" << differences.str();
}

}  // namespace hxtest
