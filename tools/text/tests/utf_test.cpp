// UTF-8 and UTF-16 both ways: every length of a sequence at its edges, each
// fault of strict decoding with the bytes it shows, lone surrogates, byte
// orders, and wide text.
#include "text/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace xtal {
namespace {

// The code points sit on both sides of each change of length (0x7F and 0x80, 0x7FF and 0x800,
// 0xFFFF and 0x10000) and of the surrogate gap (0xD7FF and 0xE000). Each is encoded, then decoded
// by the strict, lenient and wide conversions, which must agree.
TEST(Utf, EncodesAndDecodesAtTheEdgesOfEachLength) {
  for (char32_t code : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu,
                        0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    std::string bytes;
    appendUtf8(bytes, code);
    const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    ASSERT_EQ(bytes.size(), length);
    const Utf8Character decoded = decodeUtf8(bytes, 0);
    EXPECT_EQ(decoded.fault, Utf8Fault::None);
    EXPECT_EQ(decoded.code, code);
    EXPECT_EQ(decoded.length, length);
    const std::u16string units = utf16FromUtf8(bytes);
    EXPECT_EQ(units.size(), code >= 0x10000 ? 2u : 1u);
    EXPECT_EQ(utf8FromUtf16(units), bytes);
    EXPECT_EQ(utf16FromValidUtf8(bytes), units);
    // Compares bytes, not wide units, so it holds whether wchar_t has two bytes or four.
    EXPECT_EQ(utf8FromWide(wideFromUtf8(bytes)), bytes);
  }
}

TEST(Utf, StrictDecodingNamesEachFault) {
  const struct {
    const char* bytes;
    Utf8Fault fault;
    // Counts the misfitting byte when there is one: "\xE2\x82Z" shows 3 with its Z, but "\xE2\x82"
    // shows 2 because the text ends there.
    std::size_t shown;  // the bytes the fault concerns
  } rows[] = {
      {"\xC0\xAF", Utf8Fault::Overlong, 1},
      {"\xE0\x80\xAF", Utf8Fault::Overlong, 2},
      {"\xF0\x80\x80\xAF", Utf8Fault::Overlong, 2},
      {"\xED\xA0\x80", Utf8Fault::Surrogate, 2},
      {"\xF4\x90\x80\x80", Utf8Fault::BeyondUnicode, 2},
      {"\xF5\x80\x80\x80", Utf8Fault::BeyondUnicode, 1},
      {"\x80", Utf8Fault::StrayContinuation, 1},
      {"\xFF", Utf8Fault::UnusedByte, 1},
      {"\xC3", Utf8Fault::CutShort, 1},
      {"\xE2\x82", Utf8Fault::CutShort, 2},
      {"\xE2\x82Z", Utf8Fault::CutShort, 3},
      {"\xC3Z", Utf8Fault::CutShort, 2},
  };
  for (const auto& row : rows) {
    // The length is taken up to the terminating NUL, so a row cannot hold a zero byte; the cut
    // rows end exactly where decodeUtf8 must notice the end.
    const std::string bytes = row.bytes;
    SCOPED_TRACE(bytes.size());
    const Utf8Character decoded = decodeUtf8(bytes, 0);
    EXPECT_EQ(decoded.fault, row.fault);
    EXPECT_EQ(decoded.length, row.shown);
    EXPECT_FALSE(utf16FromValidUtf8(bytes).has_value());
    // The lenient conversion puts one U+FFFD for the byte and goes on.
    EXPECT_EQ(utf16FromUtf8(bytes).front(), u'\uFFFD');
  }
  // The literal is split because "\xFFb" would read the b as another hex digit.
  EXPECT_EQ(utf16FromUtf8("a\xFF"
                          "b"),
            u"a\uFFFDb");
}

TEST(Utf, LoneSurrogatesAndByteOrders) {
  // Two units, 0xD83D and 0xDE00, used below in order and swapped.
  const std::u16string pair = u"\U0001F600";
  EXPECT_FALSE(loneSurrogate(pair).has_value());
  EXPECT_EQ(loneSurrogate(u"ab\xD800"), 2u);
  EXPECT_EQ(loneSurrogate(u"\xDC00"
                          "a"),
            0u);
  // Swapped halves do not pair: the low one at index 1 is already alone.
  EXPECT_EQ(loneSurrogate(std::u16string(u"a") + pair[1] + pair[0]), 1u);
  EXPECT_EQ(utf8FromUtf16(u"a\xD800"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");

  // The explicit length 6 keeps the zero bytes, at which a plain C string would stop.
  const std::string little("a\0\x3D\xD8\x00\xDE", 6), big("\0a\xD8\x3D\xDE\x00", 6);
  EXPECT_EQ(utf16Units(little, ByteOrder::LittleEndian), u"a\U0001F600");
  EXPECT_EQ(utf16Units(big, ByteOrder::BigEndian), u"a\U0001F600");
  // Three bytes make one unit; the odd 'b' is dropped.
  EXPECT_EQ(utf16Units(std::string("a\0b", 3), ByteOrder::LittleEndian), u"a");
}

TEST(Utf, WideTextAndCharacterCounts) {
  EXPECT_EQ(utf8FromWide(L"Cuarzo \u00B5 \U0001F600"), "Cuarzo \xC2\xB5 \xF0\x9F\x98\x80");
  EXPECT_EQ(wideFromUtf8("\xE2\x84\xA6"), L"\u2126");
  EXPECT_EQ(wideFromUtf8(""), L"");
  // Seven bytes, in sequences of one, two and four, make three characters.
  EXPECT_EQ(utf8Characters("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
}

}  // namespace
}  // namespace xtal
