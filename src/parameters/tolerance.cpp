/*
 * Keeps field 0 of a parameter text only if it parses as a whole number within the limits of
 * kTolerance, and otherwise puts the fallback there. The parser strips leading spaces and the
 * sign, hands the rest to the decimal or hexadecimal reader, and applies the sign last. An empty
 * optional carries a failure up to the check.
 */
#include "parameters/tolerance.h"

#include <limits>

namespace hx::parameters {
namespace {

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::int64_t> parseDecimal(std::u16string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // The limit is one above the largest int32 so that "-2147483648" survives until its sign is
    // applied; stopping here also keeps the 64-bit value from overflowing on long input.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  return value;
}

// The digits as a 32-bit pattern, taken as a signed number.
std::optional<std::int64_t> parseHexadecimal(std::u16string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t pattern = 0;
  int significant = 0;
  for (char16_t c : digits) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    // Leading zeros do not count: "$0000000005" is 5, while a ninth significant digit is refused
    // before the shift could lose high bits.
    if (significant > 0 || digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
  }
  // "$FFFFFFFF" gives -1, so "-$FFFFFFFF" parses as 1.
  return static_cast<std::int32_t>(pattern);
}

bool isTolerance(std::u16string_view field) {
  const auto value = parseTolerance(field);
  return value && *value >= kTolerance.minimum && *value <= kTolerance.maximum;
}

}  // namespace

std::optional<std::int32_t> parseTolerance(std::u16string_view field) {
  while (!field.empty() && field.front() == u' ') field.remove_prefix(1);
  bool negative = false;
  if (!field.empty() && (field.front() == u'+' || field.front() == u'-')) {
    negative = field.front() == u'-';
    field.remove_prefix(1);
  }
  std::optional<std::int64_t> value;
  if (startsWith(field, u"0x") || startsWith(field, u"0X")) {
    value = parseHexadecimal(field.substr(2));
  } else if (startsWith(field, u"$") || startsWith(field, u"x") || startsWith(field, u"X")) {
    value = parseHexadecimal(field.substr(1));
  } else {
    value = parseDecimal(field);
  }
  if (!value) return std::nullopt;
  const std::int64_t signedValue = negative ? -*value : *value;
  if (signedValue < std::numeric_limits<std::int32_t>::min() ||
      signedValue > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(signedValue);
}

std::u16string checkParameterText(std::u16string_view text) {
  const std::size_t firstEnd = text.find(u';');
  // Without any ";" the whole text is field 0 and there are no later fields.
  const std::u16string_view field0 = text.substr(0, firstEnd);
  // The field is kept as typed, not normalized: " $10" passes as 16 and stays " $10".
  std::u16string checked(isTolerance(field0) ? field0 : kTolerance.fallback);
  checked += u';';
  if (firstEnd != std::u16string_view::npos) {
    // The later fields are written back as they were, each with its ";";
    // whatever follows the last ";" is dropped.
    const std::size_t lastEnd = text.rfind(u';');
    // For "5;a;b" the ends are 1 and 3, so two characters, "a;", are added; with a single ";" the
    // length is 0.
    checked += text.substr(firstEnd + 1, lastEnd - firstEnd);
  }
  return checked;
}

}  // namespace hx::parameters
