// GetValCompo and CtlValCompo: the tolerance parameter's descriptor and check.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host_text_checks.h"
#include "localized_texts.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

// The expected descriptor is three fields, each ended by ";": the localized name, "ft0" and the
// localized unit. The snapshot is taken before the call so that expectWritten can compare the
// buffer with its earlier contents.
TEST(GetValCompo, DescribesTheToleranceInEveryLanguage) {
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  for (const LocalizedTexts& row : kLocalizedTexts) {
    SCOPED_TRACE(row.name);
    GuardedText dest(64);
    const auto before = unitsOf(dest);
    getValCompo(dest.data(), dest.capacity(), 0, row.language);
    expectWritten(dest, before, row.parameterName + u"ft0;" + row.unit);
  }
}

// The unit is the last field, so it sits just before the closing ";", at size - 2.
TEST(GetValCompo, UsesTheFullWidthPercentSignInChineseAndJapanese) {
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  for (std::uint16_t language : {4, 17}) {
    GuardedText dest(32);
    getValCompo(dest.data(), dest.capacity(), 0, language);
    const std::u16string text = dest.text();
    // Stops the test on a text shorter than two units, where size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[text.size() - 2], char16_t{0xFF05}) << "language " << language;
  }
}

TEST(GetValCompo, FallsBackToEnglishForUnsupportedLanguages) {
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  for (std::uint16_t language : {0, 3, 8, 58, 1033, 65535}) {
    GuardedText dest(32);
    getValCompo(dest.data(), dest.capacity(), 0, language);
    EXPECT_EQ(dest.text(), u"Tolerance;ft0;%;") << "language " << language;
  }
}

// The export is declared here with a 64-bit language so that the junk in the upper bits reaches
// it. Only 0x000A is left of the value once it is cut to 16 bits.
TEST(GetValCompo, ReadsOnlyTheLow16BitsOfTheLanguage) {
  using WideLanguageFn = void(void*, std::int32_t, std::int32_t, std::uint64_t);
  auto* getValCompo = plugin().function<WideLanguageFn>("GetValCompo");
  ASSERT_NE(getValCompo, nullptr);
  GuardedText dest(32);
  getValCompo(dest.data(), dest.capacity(), 0, 0xDEADBEEF0000000Aull);  // 10: Spanish
  EXPECT_EQ(dest.text(), u"la tolerancia;ft0;%;");
}

// One unit of the capacity goes to the terminator, so capacity - 1 units of text remain. The full
// descriptor has 16 units and needs capacity 17; at 16 the last ";" is lost, and at 1 the text is
// empty.
TEST(GetValCompo, CutsTheDescriptorToTheCapacity) {
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  const struct {
    std::int32_t capacity;
    std::u16string expected;
  } cases[] = {{1, u""},
               {2, u"T"},
               {11, u"Tolerance;"},
               {14, u"Tolerance;ft0"},
               {16, u"Tolerance;ft0;%"},
               {17, u"Tolerance;ft0;%;"}};
  for (const auto& row : cases) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity));
    GuardedText dest(row.capacity);
    const auto before = unitsOf(dest);
    getValCompo(dest.data(), row.capacity, 0, 9);
    expectWritten(dest, before, row.expected);
  }
}

// A capacity below one must raise the listed failure and leave the buffer as it was.
TEST(GetValCompo, RaisesForACapacityBelowOneAndReleasesTheLock) {
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  for (const CapacityFailure& row : kCapacitiesBelowOne) {
    SCOPED_TRACE("capacity " + std::to_string(row.capacity));
    GuardedText dest(4);
    const auto before = unitsOf(dest);
    EXPECT_EQ(failureOf([&] { getValCompo(dest.data(), row.capacity, 0, 9); }), row.failure);
    EXPECT_EQ(unitsOf(dest), before) << "written despite the failure";
    GuardedText other(32);
    // The second call has to come from another thread: the lock is recursive, so this thread could
    // enter it again even if the failed call had kept it.
    EXPECT_TRUE(finishesOnOtherThread([&] { getValCompo(other.data(), other.capacity(), 0, 9); }));
    EXPECT_EQ(other.text(), u"Tolerance;ft0;%;");
  }
}

struct CheckCase {
  std::u16string input;
  std::u16string expected;
  // Large enough for the rows that give no capacity, so that nothing is cut there.
  std::int32_t capacity = 32;
};

// The hexadecimal rows fit a 32-bit value that wraps: $FFFFFFFF reads as -1 and is refused, while
// -$FFFFFFFF negates that to 1 and is kept. $80000000 stays negative when negated, so it is
// refused with either sign. In the capacity rows reading is limited first and writing second:
// "12;" at capacity 2 is read as "12", passes the check, becomes "12;" and is cut to "1".
const CheckCase kCheckCases[] = {
    // Whole numbers from 0 to 100 keep their text; others become "0".
    {u"5;", u"5;"},
    {u"0;", u"0;"},
    {u"100;", u"100;"},
    {u"101;", u"0;"},
    {u"-1;", u"0;"},
    {u"-0;", u"-0;"},
    {u" +5;", u" +5;"},
    {u" 7;", u" 7;"},
    {u"00100;", u"00100;"},
    {u"5.5;", u"0;"},
    {u"abc;", u"0;"},
    {u"7 ;", u"0;"},
    {u";", u"0;"},
    {u"\t5;", u"0;"},
    {u"+ 5;", u"0;"},
    {u"+-5;", u"0;"},
    {u"2147483647;", u"0;"},
    {u"2147483648;", u"0;"},
    {u"-2147483648;", u"0;"},
    {u"99999999999999999999;", u"0;"},
    // Hexadecimal forms, the sign before the prefix.
    {u"$64;", u"$64;"},
    {u"$65;", u"0;"},
    {u"x64;", u"x64;"},
    {u"X1f;", u"X1f;"},
    {u"0x64;", u"0x64;"},
    {u"0X0A;", u"0X0A;"},
    {u"+$10;", u"+$10;"},
    {u"$00000000064;", u"$00000000064;"},
    {u"$FFFFFFFF;", u"0;"},
    {u"-$FFFFFFFF;", u"-$FFFFFFFF;"},
    {u"-$80000000;", u"0;"},
    {u"$123456789;", u"0;"},
    {u"$;", u"0;"},
    {u"0x;", u"0;"},
    {u"$-5;", u"0;"},
    {u"$6G;", u"0;"},
    // Later fields are carried through; a tail without ";" is dropped.
    {u"7;x;y;", u"7;x;y;"},
    {u"7;x", u"7;"},
    {u"7;;", u"7;;"},
    {u"500;x;", u"0;x;"},
    // The rewrite is cut at capacity - 1 units, even inside a field.
    {u";x;", u"0;x", 4},
    {u";abc;", u"0;abc", 6},
    // Only the first `capacity` units are read: there is no NUL within them.
    {u"50;x;", u"50", 3},
    {u"5;x;", u"5", 2},
    // Without any ";" the whole text is field 0.
    {u"5", u"5;"},
    {u"500", u"0;"},
    {u"", u"0;"},
    {u" 42", u" 42;"},
    {u"12;", u"1", 2},
};

TEST(CtlValCompo, ChecksTheToleranceField) {
  auto* ctlValCompo = pluginExport<CtlValCompoFn>("CtlValCompo");
  for (const CheckCase& row : kCheckCases) {
    SCOPED_TRACE("input \"" + utf8(row.input) + "\", capacity " + std::to_string(row.capacity));
    GuardedText text(row.capacity);
    text.set(row.input);
    // Taken after set(), because the call edits the text in place and the comparison needs the
    // buffer as the call received it.
    const auto before = unitsOf(text);
    ctlValCompo(text.data(), row.capacity, 0, 9);
    expectWritten(text, before, row.expected);
  }
}

// Unlike GetValCompo, this export does not raise for such a capacity. The text "500;" would become
// "0;" if it were checked, so an unchanged buffer shows that nothing was rewritten.
TEST(CtlValCompo, LeavesTheBufferAloneForACapacityBelowOne) {
  auto* ctlValCompo = pluginExport<CtlValCompoFn>("CtlValCompo");
  for (std::int32_t capacity : {0, -1, INT_MIN}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    GuardedText text(8);
    text.set(u"500;");
    const auto before = unitsOf(text);
    EXPECT_EQ(failureOf([&] { ctlValCompo(text.data(), capacity, 0, 9); }), 0u);
    EXPECT_EQ(unitsOf(text), before);
  }
}

TEST(CtlValCompo, HandlesLongTexts) {
  auto* ctlValCompo = pluginExport<CtlValCompoFn>("CtlValCompo");
  std::u16string input = u"250;";
  for (int i = 0; i < 2000; ++i) input += u"field;";
  input += u"tail";
  GuardedText text(input.size() + 1);
  text.set(input);
  ctlValCompo(text.data(), text.capacity(), 0, 9);
  // The input has 4 + 12000 + 4 units. Starting at 4 skips "250;", and the length of size - 8
  // leaves off "tail", which has no closing ";". The 2000 fields between them must survive
  // unchanged behind the new "0;".
  EXPECT_EQ(text.text(), u"0;" + input.substr(4, input.size() - 8));
}

}  // namespace
}  // namespace hxtest
