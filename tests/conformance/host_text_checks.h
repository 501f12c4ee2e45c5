// Checks of what the plug-in wrote into a host text buffer.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "plugin_exports.h"

namespace hxtest {

// Capacities below 1 and the failure a write into such a buffer raises.
struct CapacityFailure {
  std::int32_t capacity;
  std::uint32_t failure;
};
inline const CapacityFailure kCapacitiesBelowOne[] = {
    {0, kRangeError}, {-1, kRangeError}, {INT_MIN, kOverflowError}};

// Every unit of the buffer, NULs included.
inline std::vector<char16_t> unitsOf(const GuardedText& buffer) {
  std::vector<char16_t> units;
  for (std::size_t i = 0; i < static_cast<std::size_t>(buffer.capacity()); ++i) {
    units.push_back(buffer.unit(i));
  }
  return units;
}

// The buffer holds `text` and a NUL, and every unit after the NUL is as it was.
inline void expectWritten(const GuardedText& buffer, const std::vector<char16_t>& before,
                          const std::u16string& text) {
  const std::vector<char16_t> after = unitsOf(buffer);
  ASSERT_LT(text.size(), after.size());
  EXPECT_EQ(std::u16string(after.begin(), after.begin() + text.size()), text)
      << "got \"" << utf8(buffer.text()) << "\", expected \"" << utf8(text) << "\"";
  EXPECT_EQ(after[text.size()], 0) << "no NUL after the text";
  for (std::size_t i = text.size() + 1; i < after.size(); ++i) {
    EXPECT_EQ(after[i], before[i]) << "unit " << i << " written after the NUL";
  }
}

}  // namespace hxtest
