/*
 * Turns the bytes of a sweep file into lines and tokens that know their place. The constructor
 * settles the encoding, each nextLine moves on to one more line, and tokensBefore splits the
 * current one. The fail methods throw a SweepError with the file, line and column, and
 * decimalOrFail reads a token as a number or fails at it.
 */
#include "xtalfit/sweep/source_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "text/decimal_number.h"
#include "text/message_text.h"
#include "text/utf.h"
#include "xtalfit/sweep/sweep_error.h"

namespace xtalfit {

namespace {

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Utf32 };

// The encoding that the first bytes show: a byte-order mark, or for UTF-16
// without one, a NUL in one of the first two bytes (ASCII text in UTF-16 has
// one in every character).
Encoding encodingOf(std::string_view bytes) {
  // UTF-32 must be tested before UTF-16, whose little-endian mark FF FE also begins the UTF-32
  // one. The length 4 is given because these literals hold NULs, where a view made from the bare
  // literal would end.
  if (startsWith(bytes, std::string_view("\xFF\xFE\0\0", 4)) ||
      startsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) {
    return Encoding::Utf32;
  }
  if (startsWith(bytes, "\xFF\xFE")) return Encoding::Utf16LittleEndian;
  if (startsWith(bytes, "\xFE\xFF")) return Encoding::Utf16BigEndian;
  if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') return Encoding::Utf16LittleEndian;
  if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') return Encoding::Utf16BigEndian;
  return Encoding::Utf8;
}

}  // namespace

// rest_ views the caller's bytes, which must therefore outlive the reading, unless they were
// UTF-16: then it views converted_, and columns count UTF-8 bytes. Trailing 0x1A bytes, the old
// DOS end-of-file mark, are cut off so that they don't make a last line.
SourceText::SourceText(std::string file, std::string_view bytes)
    : file_(std::move(file)), rest_(bytes) {
  const Encoding encoding = encodingOf(bytes);
  if (encoding == Encoding::Utf32) {
    throw SweepError(file_, 1, 1, "UTF-32 text: save the file as ASCII, UTF-8 or UTF-16");
  }
  if (encoding != Encoding::Utf8) {
    // A surrogate without its partner becomes U+FFFD: it can only stand in a
    // comment, where nothing reads it.
    if (bytes.size() % 2 != 0)
      throw SweepError(file_, 1, 1, "UTF-16 text that ends inside a character");
    const xtal::ByteOrder order = encoding == Encoding::Utf16LittleEndian
                                      ? xtal::ByteOrder::LittleEndian
                                      : xtal::ByteOrder::BigEndian;
    converted_ = xtal::utf8FromUtf16(xtal::utf16Units(bytes, order));
    rest_ = converted_;
  }
  // A byte-order mark (UTF-16's, converted, too) is no text.
  if (startsWith(rest_, "\xEF\xBB\xBF")) rest_.remove_prefix(3);
  while (!rest_.empty() && rest_.back() == '\x1A') rest_.remove_suffix(1);
}

// A line end closes a line and opens none: "a\n" gives one line, "a\n\nb" three, the second of
// them empty.
bool SourceText::nextLine() {
  if (rest_.empty()) return false;
  // A plain scan: find_first_of looks each byte up in the set.
  std::size_t end = 0;
  while (end < rest_.size() && rest_[end] != '\n' && rest_[end] != '\r') ++end;
  line_ = rest_.substr(0, end);
  if (end == rest_.size()) {
    rest_ = {};
  } else {
    // CR LF, LF or a lone CR each end one line.
    const std::size_t width = rest_.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    rest_.remove_prefix(end + width);
  }
  ++lineNumber_;
  return true;
}

// Stops once it holds one token more than most, so a caller can tell that there are too many
// without the rest being split: with most 4, "1 2 3 4 5 6" gives five tokens. from counts from 0,
// a token's column from 1.
std::vector<Token> SourceText::tokensBefore(char commentCharacter, std::size_t from,
                                            std::size_t most) const {
  std::vector<Token> tokens;
  tokens.reserve(16);
  // Without a comment character find answers npos, which min turns into the line's length.
  const std::size_t end = std::min(line_.find(commentCharacter), line_.size());
  std::size_t i = from;
  while (i < end && tokens.size() <= most) {
    const unsigned char c = static_cast<unsigned char>(line_[i]);
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < end && line_[i] != ' ' && line_[i] != '\t') {
      // Unsigned, because bytes from 0x80 up would be negative in a signed char and pass for
      // control characters. Comments may hold any byte, as the scan ends before them.
      const unsigned char b = static_cast<unsigned char>(line_[i]);
      if (b < 0x20 || b == 0x7F) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "control character 0x%02X in the data", b);
        fail(i + 1, reason);
      }
      ++i;
    }
    tokens.push_back({line_.substr(start, i - start), start + 1});
  }
  return tokens;
}

void SourceText::fail(std::size_t column, const std::string& reason) const {
  throw SweepError(file_, lineNumber_, column, reason);
}

void SourceText::fail(const Token& token, const std::string& reason) const {
  fail(token.column, reason);
}

void SourceText::failAt(std::size_t line, std::size_t column, const std::string& reason) const {
  throw SweepError(file_, line, column, reason);
}

// what opens the message: "frequency" and the token abc give: frequency expected, found "abc".
// fail throws, so the out-of-range case doesn't run on into the next and the end needs no return.
double decimalOrFail(const SourceText& source, const Token& token, const char* what) {
  const xtal::DecimalRead read = xtal::readDecimal(token.text);
  switch (read.status) {
    case xtal::DecimalStatus::Read:
      return read.value;
    case xtal::DecimalStatus::OutOfRange:
      source.fail(token, std::string(what) + " out of range: \"" + xtal::shown(token.text) + "\"");
    case xtal::DecimalStatus::NotANumber:
      break;
  }
  source.fail(token, std::string(what) + " expected, found \"" + xtal::shown(token.text) + "\"");
}

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 characters and the length stay
// as they are.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace xtalfit
