#include "source_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "sweep_error.h"

namespace xtalfit {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Text whose first bytes show 16- or 32-bit units: a byte-order mark, or a
// NUL within its first two bytes (ASCII text in UTF-16 has one in every
// character).
bool isWideText(std::string_view bytes) {
  if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) return true;
  return bytes.substr(0, 2).find('\0') != std::string_view::npos;
}

}  // namespace

SourceText::SourceText(std::string file, std::string_view bytes)
    : file_(std::move(file)), rest_(bytes) {
  if (isWideText(bytes)) {
    throw SweepError(file_, 1, 1, "UTF-16 or UTF-32 text: save the file as ASCII or UTF-8");
  }
  if (startsWith(rest_, "\xEF\xBB\xBF")) rest_.remove_prefix(3);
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

std::vector<Token> SourceText::tokensBefore(char commentCharacter, std::size_t from) const {
  std::vector<Token> tokens;
  tokens.reserve(16);
  const std::size_t end = std::min(line_.find(commentCharacter), line_.size());
  std::size_t i = from;
  while (i < end) {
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

}  // namespace xtalfit
