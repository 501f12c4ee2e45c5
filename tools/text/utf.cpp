/*
 * Converts text between UTF-8, UTF-16 and wchar_t, and finds faults in it. UTF-8 is read by
 * decodeUtf8, which takes the rules for a sequence from leadOf; the strict conversion stops at its
 * first fault, while the lenient one writes U+FFFD and goes on. In the other direction codeAt
 * joins surrogate pairs and appendUtf8 writes the bytes. Wide text takes the UTF-16 path where
 * wchar_t has two bytes and is handled as one code point per unit elsewhere. The functions share
 * no state.
 */
#include "text/utf.h"

#include <cstdint>

namespace xtal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// What a lead byte starts: the sequence's length, the payload of the lead,
// the range of the second byte and the fault of a second byte outside it.
struct Lead {
  // Zero marks a byte that cannot start a sequence; `outside` is then the fault of that byte
  // itself.
  std::size_t length;
  char32_t code;
  // These bounds hold for the second byte only; later ones may be anything from 0x80 to 0xBF.
  unsigned low, high;
  Utf8Fault outside;
};

Lead leadOf(unsigned lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, lead & 0x1Fu, 0x80, 0xBF, Utf8Fault::CutShort};
  // A second byte of 0xA0 gives 0x20 << 6 = 0x800, the first code point that needs three bytes;
  // anything lower is overlong.
  if (lead == 0xE0) return {3, lead & 0x0Fu, 0xA0, 0xBF, Utf8Fault::Overlong};
  // Has to come before the 0xE1 to 0xEF test, which would also match 0xED and let surrogates
  // through: ED A0 starts U+D800.
  if (lead == 0xED) return {3, lead & 0x0Fu, 0x80, 0x9F, Utf8Fault::Surrogate};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, lead & 0x0Fu, 0x80, 0xBF, Utf8Fault::CutShort};
  // From 0x90 the code point is at least 0x10 << 12 = 0x10000.
  if (lead == 0xF0) return {4, lead & 0x07u, 0x90, 0xBF, Utf8Fault::Overlong};
  // Up to 0x8F the code point stays within U+10FFFF.
  if (lead == 0xF4) return {4, lead & 0x07u, 0x80, 0x8F, Utf8Fault::BeyondUnicode};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, lead & 0x07u, 0x80, 0xBF, Utf8Fault::CutShort};
  const Utf8Fault fault = lead == 0xC0 || lead == 0xC1   ? Utf8Fault::Overlong
                          : lead >= 0xF5 && lead <= 0xF7 ? Utf8Fault::BeyondUnicode
                          : isContinuation(static_cast<unsigned char>(lead))
                              ? Utf8Fault::StrayContinuation
                              : Utf8Fault::UnusedByte;
  return {0, 0, 0, 0, fault};
}

void appendUtf16(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(code));
  }
}

// The code point of the unit at i of UTF-16 text and how many units it takes:
// a pair, one unit, or a lone surrogate as U+FFFD.
template <typename Unit>
char32_t codeAt(std::basic_string_view<Unit> text, std::size_t& i) {
  const auto unit = static_cast<char32_t>(text[i]);
  if (isHighSurrogate(unit) && i + 1 < text.size() &&
      isLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
    // Leaves i on the low half, so the caller's own ++i steps past the pair.
    const auto low = static_cast<char32_t>(text[++i]);
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  return isHighSurrogate(unit) || isLowSurrogate(unit) ? kReplacement : unit;
}

template <typename Unit>
std::string utf8FromUnits(std::basic_string_view<Unit> text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) appendUtf8(out, codeAt(text, i));
  return out;
}

}  // namespace

void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

Utf8Character decodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    // Past the end this yields 0, which no continuation range holds, so a cut sequence fails at
    // its first missing byte without a read outside the text.
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned first = byte(0);
  if (first < 0x80) return {first, 1, Utf8Fault::None};
  const Lead lead = leadOf(first);
  if (lead.length == 0) return {0, 1, lead.outside};
  char32_t code = lead.code;
  for (std::size_t i = 1; i < lead.length; ++i) {
    const unsigned next = byte(i);
    // The narrowed second byte alone rules out overlong forms, surrogates and values above
    // U+10FFFF, so the finished code needs no check.
    const bool inRange = i == 1 ? next >= lead.low && next <= lead.high : isContinuation(next);
    if (!inRange) {
      // A byte that is no continuation means the sequence was cut; a continuation outside the
      // lead's range, as in ED A0, gets the lead's own fault.
      const bool cut = !isContinuation(static_cast<unsigned char>(next)) || at + i >= text.size();
      const std::size_t shown = at + i < text.size() ? i + 1 : text.size() - at;
      return {0, shown, cut ? Utf8Fault::CutShort : lead.outside};
    }
    // Six bits a byte: E2 84 A6 goes from 0x2 to 0x84 to 0x2126.
    code = (code << 6) | (next & 0x3F);
  }
  return {code, lead.length, Utf8Fault::None};
}

std::optional<std::u16string> utf16FromValidUtf8(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: a sequence of one to three bytes becomes one unit, one of four
  // bytes two.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decodeUtf8(text, i);
    if (character.fault != Utf8Fault::None) return std::nullopt;
    appendUtf16(out, character.code);
    i += character.length;
  }
  return out;
}

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    const Utf8Character character = decodeUtf8(text, i);
    const bool valid = character.fault == Utf8Fault::None;
    appendUtf16(out, valid ? character.code : kReplacement);
    // After a fault only one byte is passed, not character.length, which may count a good byte:
    // "\xC3Z" becomes U+FFFD and Z. ED A0 80 therefore gives three U+FFFD.
    i += valid ? character.length : 1;
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) { return utf8FromUnits(text); }

std::optional<std::size_t> loneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return i;
    }
  }
  return std::nullopt;
}

std::u16string utf16Units(std::string_view bytes, ByteOrder order) {
  const std::size_t count = bytes.size() / 2;
  std::u16string units(count, u'\0');
  const bool big = order == ByteOrder::BigEndian;
  for (std::size_t i = 0; i < count; ++i) {
    // Without the cast a char above 0x7F could be negative, and its sign bits would spill into the
    // other half of the unit.
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(big ? (first << 8) | second : (second << 8) | first);
  }
  return units;
}

std::size_t utf8Characters(std::string_view text) {
  std::size_t characters = 0;
  // Nothing is validated: a stray continuation byte adds nothing, a lead without its continuations
  // still counts as one.
  for (char byte : text) characters += !isContinuation(static_cast<unsigned char>(byte));
  return characters;
}

std::string utf8FromWide(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) return utf8FromUnits(text);
  std::string out;
  out.reserve(text.size());
  for (wchar_t unit : text) {
    const auto code = static_cast<char32_t>(unit);
    // With four-byte wchar_t surrogates are replaced even when two would pair. A negative unit
    // turns into a huge code and is replaced too.
    appendUtf8(out, code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? kReplacement : code);
  }
  return out;
}

std::wstring wideFromUtf8(std::string_view text) {
  // Going through UTF-16 gives wide text the same U+FFFD for each bad byte.
  const std::u16string units = utf16FromUtf8(text);
  if constexpr (sizeof(wchar_t) == 2) return std::wstring(units.begin(), units.end());
  std::wstring out;
  // codeAt deduces its unit type from a string view, which a std::u16string argument would not
  // match.
  const std::u16string_view view = units;
  // codeAt moves i itself over a pair, so one round may take two units.
  for (std::size_t i = 0; i < view.size(); ++i)
    out.push_back(static_cast<wchar_t>(codeAt(view, i)));
  return out;
}

}  // namespace xtal
