#include "source_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "sweep_error.h"

namespace xtalfit {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Utf32 };

// The encoding that the first bytes show: a byte-order mark, or for UTF-16
// without one, a NUL in one of the first two bytes (ASCII text in UTF-16 has
// one in every character).
Encoding encodingOf(std::string_view bytes) {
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

// UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD (it can
// only stand in a comment, where nothing reads it). Empty when the text
// ends inside a unit.
std::optional<std::string> utf8FromUtf16(std::string_view bytes, bool littleEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]));
    const auto b = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1]));
    return littleEndian ? a | (b << 8) : (a << 8) | b;
  };
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    appendUtf8(out, code);
  }
  return out;
}

}  // namespace

SourceText::SourceText(std::string file, std::string_view bytes)
    : file_(std::move(file)), rest_(bytes) {
  const Encoding encoding = encodingOf(bytes);
  if (encoding == Encoding::Utf32) {
    throw SweepError(file_, 1, 1, "UTF-32 text: save the file as ASCII, UTF-8 or UTF-16");
  }
  if (encoding != Encoding::Utf8) {
    std::optional<std::string> text = utf8FromUtf16(bytes, encoding == Encoding::Utf16LittleEndian);
    if (!text) throw SweepError(file_, 1, 1, "UTF-16 text that ends inside a character");
    converted_ = std::move(*text);
    rest_ = converted_;
  }
  // A byte-order mark (UTF-16's, converted, too) is no text.
  if (startsWith(rest_, "\xEF\xBB\xBF")) rest_.remove_prefix(3);
  while (!rest_.empty() && rest_.back() == '\x1A') rest_.remove_suffix(1);
}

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

std::vector<Token> SourceText::tokensBefore(char commentCharacter, std::size_t from,
                                            std::size_t most) const {
  std::vector<Token> tokens;
  tokens.reserve(16);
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

namespace {

enum class Decimal { Read, NotANumber, OutOfRange };

Decimal readDecimal(std::string_view text, double& value) {
  // from_chars takes no leading '+' and would take "inf", "nan" and
  // "infinity": both are decided here.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.')) {
    return Decimal::NotANumber;
  }
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return Decimal::NotANumber;
  if (error == std::errc::result_out_of_range) return Decimal::OutOfRange;
  if (error != std::errc() || !std::isfinite(value)) return Decimal::NotANumber;
  return Decimal::Read;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
  double value = 0;
  if (readDecimal(text, value) != Decimal::Read) return std::nullopt;
  return value;
}

double decimalOrFail(const SourceText& source, const Token& token, const char* what) {
  double value = 0;
  switch (readDecimal(token.text, value)) {
    case Decimal::Read:
      return value;
    case Decimal::OutOfRange:
      source.fail(token, std::string(what) + " out of range: \"" + quoted(token.text) + "\"");
    case Decimal::NotANumber:
      break;
  }
  source.fail(token, std::string(what) + " expected, found \"" + quoted(token.text) + "\"");
}

std::string quoted(std::string_view text) {
  constexpr std::size_t shown = 40;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  if (text.size() > shown) out += "...";
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace xtalfit
