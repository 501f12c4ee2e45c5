// A host's view of one component record (TCompoRec, 6680 bytes): the fields
// that the component exports write, at their documented offsets.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "test_host.h"

namespace hxtest {

constexpr std::size_t kCompoRecSize = 6680;

// The symbol geometry: 16 x 16 pixels, two pins, pin 0 at (8, 0) and pin 1 at
// (8, 15), both with pinState 0. Bytes 36-39, 50-55, 63, 64-67 and 75.
inline void putSymbolGeometry(std::byte* record) {
  put<std::uint16_t>(record, 36, 16);
  put<std::uint16_t>(record, 38, 16);
  put<std::uint16_t>(record, 50, 2);
  put<std::uint16_t>(record, 52, 8);
  put<std::uint16_t>(record, 54, 0);
  put<std::uint8_t>(record, 63, 0);
  put<std::uint16_t>(record, 64, 8);
  put<std::uint16_t>(record, 66, 15);
  put<std::uint8_t>(record, 75, 0);
}

// The kind name: "Xtal" and six NUL units, bytes 6-25.
inline void putKindName(std::byte* record) {
  const char16_t name[10] = {u'X', u't', u'a', u'l'};
  for (std::size_t i = 0; i < 10; ++i) put(record, 6 + 2 * i, name[i]);
}

inline std::vector<std::byte> recordBytes(const std::byte* record) {
  return std::vector<std::byte>(record, record + kCompoRecSize);
}

// Success when the record holds exactly the expected bytes; otherwise names
// the first differing offsets with what was got and what was expected.
inline testing::AssertionResult sameRecord(const std::byte* record,
                                           const std::vector<std::byte>& expected) {
  std::ostringstream differences;
  int count = 0;
  for (std::size_t i = 0; i < kCompoRecSize; ++i) {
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
