// One meaning of a tolerance text everywhere: each text goes through the
// plug-in's own check (CtlValCompo) and then, as the plug-in's expansion reads
// it, through StrHepToFloat. The tolerance a text stands for must come out,
// whatever form the check lets through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_host.h"

namespace {

using StrHepToFloatFn = double(const char16_t*);
using CtlValCompoFn = void(void* text, std::int32_t capacity, std::int32_t third,
                           std::uint16_t language);

constexpr std::int32_t kCapacity = 64;

struct Row {
  const char* text;  // ASCII, without the ";" the check needs
  bool kept;         // the check keeps the text as typed; otherwise it writes "0"
  double percent;    // the tolerance the expansion then reads
};

const Row kRows[] = {
    {"5", true, 5},
    {"100", true, 100},
    {"0", true, 0},
    {"-0", true, 0},
    {" 7", true, 7},
    {" +5", true, 5},
    {"007", true, 7},
    {"$10", true, 16},
    {"x10", true, 16},
    {"X10", true, 16},
    {"0x10", true, 16},
    {"0X10", true, 16},
    {"$64", true, 100},
    {"+0x0A", true, 10},
    {"  $a", true, 10},
    {"$000000064", true, 100},
    {"-$FFFFFFFF", true, 1},
    {"-$FFFFFFA0", true, 96},
    {"0x00000000000", true, 0},
    {"101", false, 0},
    {"-1", false, 0},
    {"$65", false, 0},
    {"$FFFFFFFF", false, 0},
    {"$100000000", false, 0},
    {"0x", false, 0},
    {"$", false, 0},
    {"0x1G", false, 0},
    {"5.5", false, 0},
    {"2.5", false, 0},
    {"10%", false, 0},
    {"abc", false, 0},
    {"\t5", false, 0},
    {"7 ", false, 0},
    {"+ 5", false, 0},
    {"", false, 0},
};

std::u16string units(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(ToleranceAgreement, TheExpansionReadsTheToleranceTheCheckKept) {
  hxtest::BuiltLibrary numconv("numconv");
  // The plug-in of the same build, copied next to this test.
  hxtest::BuiltLibrary plugin("HepXtal");
  ASSERT_TRUE(numconv.loaded() && plugin.loaded());
  auto* convert = numconv.function<StrHepToFloatFn>("StrHepToFloat");
  auto* check = plugin.function<CtlValCompoFn>("CtlValCompo");
  ASSERT_TRUE(convert != nullptr && check != nullptr);

  for (const Row& row : kRows) {
    SCOPED_TRACE("\"" + std::string(row.text) + "\"");
    std::u16string buffer = units(std::string(row.text) + ";");
    buffer.resize(kCapacity, u'\0');
    check(buffer.data(), kCapacity, 0, 9);
    const std::u16string checked = buffer.substr(0, buffer.find(u'\0'));
    const std::u16string field = checked.substr(0, checked.find(u';'));
    EXPECT_EQ(checked == units(row.text) + u";", row.kept)
        << "checked to \"" << ascii(checked) << "\"";
    // The cell as a host record holds it: 16 units, NUL-terminated when shorter.
    std::u16string cell = field.substr(0, 15);
    cell.resize(16, u'\0');
    EXPECT_EQ(convert(cell.data()), row.percent) << "from the cell \"" << ascii(field) << "\"";
  }
}

}  // namespace
