// Names and values in messages: the excerpt's cut and count, the escapes of
// what would act on a terminal, and the one form of a place in a file.
#include "text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace xtal {
namespace {

TEST(Excerpt, CutsLongTextsAndSaysTheirLength) {
  EXPECT_EQ(excerpt(std::string(40, 'a')), std::string(40, 'a'));
  EXPECT_EQ(excerpt(std::string(41, 'a')), std::string(32, 'a') + "... (41 characters)");
  EXPECT_EQ(excerpt(std::string(30000, 'n')), std::string(32, 'n') + "... (30000 characters)");
  // Characters, not bytes: 40 two-byte characters stay whole, and a cut
  // keeps each character whole.
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(excerpt(accents), accents);
  EXPECT_EQ(excerpt(accents + "\xC3\xA9"), accents.substr(0, 64) + "... (41 characters)");
  // UTF-16 counts units and keeps a surrogate pair whole.
  std::u16string units(31, u'a');
  units += u"\U0001F600";
  units += std::u16string(20, u'b');
  EXPECT_EQ(excerpt(std::u16string_view(units)), std::u16string(31, u'a') + u"... (53 characters)");
  EXPECT_EQ(excerpt(std::u16string_view(u"short")), u"short");
}

TEST(Escaped, WritesOutWhatATerminalWouldActOn) {
  const struct {
    const char* text;
    const char* shown;
  } rows[] = {
      {"10 MHz HC-49", "10 MHz HC-49"},
      {"caf\xC3\xA9 \xCE\xA9", "caf\xC3\xA9 \xCE\xA9"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"bell\x07", "bell\\x07"},
      {"two\nlines\r\tx", "two\\nlines\\r\\tx"},
      {"del\x7F", "del\\x7F"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\u009B2J"},
      {"rtl\xE2\x80\xAE"
       "cba",
       "rtl\\u202Ecba"},
      {"not utf-8 \xFF\xC3", "not utf-8 \\xFF\\xC3"},
      {"quote \" and \\", "quote \\\" and \\\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(escaped(row.text), row.shown);
  }
  EXPECT_EQ(escaped(std::string("nul\0x", 5)), "nul\\x00x");
  // Not between quotes: backslashes and quotes stay, controls do not.
  EXPECT_EQ(controlsEscaped("C:\\data\\\"a\".s2p\x1B[2J\xC2\x9B"),
            "C:\\data\\\"a\".s2p\\x1B[2J\\u009B");
  // shown: cut first, then escaped, so that no escape is cut in two.
  std::string escapes;
  for (int i = 0; i < 32; ++i) escapes += "\\x1B";
  EXPECT_EQ(shown(std::string(50, '\x1B')), escapes + "... (50 characters)");
}

TEST(Positioned, NamesTheFileLineAndColumnItHas) {
  EXPECT_EQ(positioned("a.s2p", 12, 7, "a number expected"), "a.s2p:12:7: a number expected");
  EXPECT_EQ(positioned("a.s2p", 12, 0, "why"), "a.s2p:12: why");
  EXPECT_EQ(positioned("a.s2p", 0, 7, "too large"), "a.s2p: too large");
  EXPECT_EQ(positioned("", 3, 4, "why"), "why");
}

}  // namespace
}  // namespace xtal
