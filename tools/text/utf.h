// UTF-8 and UTF-16: the one conversion of the tools' texts, portable (the
// Windows programs convert their wide texts here too, not through the
// system's code pages).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xtal {

// Appends the code point (at most U+10FFFF, no surrogate) to out as UTF-8.
void appendUtf8(std::string& out, char32_t code);

// Why bytes are not UTF-8.
enum class Utf8Fault {
  None,
  Overlong,           // a longer form than the code point needs
  Surrogate,          // U+D800 to U+DFFF
  BeyondUnicode,      // above U+10FFFF
  StrayContinuation,  // a continuation byte without its start
  UnusedByte,         // a byte UTF-8 never uses
  CutShort,           // a start without all its continuation bytes
};

// One character decoded strictly at byte `at` of text (at < text.size()).
// Without a fault: its code point and its length in bytes. With one: the
// bytes up to and including the first that does not fit (at least one).
struct Utf8Character {
  char32_t code;
  std::size_t length;
  Utf8Fault fault;
};
Utf8Character decodeUtf8(std::string_view text, std::size_t at);

// The UTF-16 of text when it is UTF-8 throughout; nothing otherwise.
std::optional<std::u16string> utf16FromValidUtf8(std::string_view text);
// UTF-8 as UTF-16, each byte that does not decode as U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
// UTF-16 as UTF-8, each surrogate without its partner as U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// The index of the first surrogate without its partner; nothing when there
// is none.
std::optional<std::size_t> loneSurrogate(std::u16string_view text);

// The units of UTF-16 bytes in the given order; a last odd byte is left out.
enum class ByteOrder { LittleEndian, BigEndian };
std::u16string utf16Units(std::string_view bytes, ByteOrder order);

// The characters of UTF-8 text (its bytes that start one).
std::size_t utf8Characters(std::string_view text);

// wchar_t text, as Windows gives it (UTF-16; UTF-32 elsewhere), and back.
std::string utf8FromWide(std::wstring_view text);
std::wstring wideFromUtf8(std::string_view text);

}  // namespace xtal
