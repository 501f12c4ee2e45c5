#include "text/columns.h"

#include <gtest/gtest.h>

#include <string>

namespace xtal {
namespace {

TEST(Columns, PadsToWidthInCharacters) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t width;
    std::string expected;
  };
  const Row rows[] = {
      {"ASCII", "1 kHz", 8, "1 kHz   "},
      {"two-byte characters take one place", "4.7 \xC2\xB5H", 8, "4.7 \xC2\xB5H  "},
      {"three-byte character", "50 \xE2\x84\xA6", 6, "50 \xE2\x84\xA6  "},
      {"exactly the width", "abcd", 4, "abcd"},
      {"longer than the width, kept whole", "10.0000 MHz", 4, "10.0000 MHz"},
      {"empty", "", 3, "   "},
      {"width 0", "x", 0, "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(padded(row.text, row.width), row.expected);
  }
}

}  // namespace
}  // namespace xtal
