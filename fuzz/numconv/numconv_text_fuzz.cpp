// StrHepToFloat of the value-conversion library with random parameter cells,
// called through its export as the plug-in calls it. Each cell is host memory
// of its exact size: 16 units without a NUL, or the text and its NUL. Every
// answer is a finite number or NaN, and a plain decimal number (spaces or
// tabs, a sign, digits with a point, an exponent, spaces or tabs) must give
// what strtod gives for it: NaN beyond the range of a double.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" double StrHepToFloat(const char16_t* cell);

namespace {

constexpr std::size_t kCellUnits = 16;

// Units of numbers, factors and units, picked more often than others.
constexpr char16_t kAlphabet[] = u"0123456789012345+-..eE \t fpnumkgtMEGFHzohm%\u00B5\u03A9$xX,";

[[noreturn]] void violated(const char* what, const std::u16string& text, double got) {
  std::fprintf(stderr, "violated: %s; text of %zu units:", what, text.size());
  for (char16_t unit : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(unit));
  std::fprintf(stderr, "; got %.17g\n", got);
  std::abort();
}

bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
bool isSpace(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Whether text is a plain decimal number: spaces or tabs, an optional sign,
// digits with an optional point (at least one digit), an optional exponent
// (e or E, an optional sign, digits), spaces or tabs.
bool isPlainDecimal(const std::u16string& text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i - from;
  };
  while (i < text.size() && isSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  std::size_t mantissaDigits = digits();
  if (i < text.size() && text[i] == u'.') {
    ++i;
    mantissaDigits += digits();
  }
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (digits() == 0) return false;
  }
  while (i < text.size() && isSpace(text[i])) ++i;
  return i == text.size();
}

// A plain decimal number, built from its parts.
std::u16string consumePlainDecimal(FuzzedDataProvider& in) {
  const auto run = [&](const char16_t* units, std::size_t most) {
    std::u16string text;
    for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, most); n > 0; --n) {
      text += units[in.ConsumeIntegralInRange<std::size_t>(
          0, std::char_traits<char16_t>::length(units) - 1)];
    }
    return text;
  };
  std::u16string text = run(u" \t", 2) + run(u"+-", 1);
  const std::u16string whole = run(u"0123456789", 8);
  const bool point = in.ConsumeBool();
  std::u16string fraction = point ? run(u"0123456789", 8) : u"";
  text += whole;
  if (point) text += u'.';
  text += whole.empty() && fraction.empty() ? u"0" : fraction;
  if (in.ConsumeBool()) {
    text += in.ConsumeBool() ? u'e' : u'E';
    text += run(u"+-", 1);
    text += in.ConsumeBool() ? run(u"0123456789", 4) + u"0" : run(u"0123", 3);
    if (!isDigit(text.back())) text += u'3';
  }
  return text + run(u" \t", 2);
}

std::u16string consumeText(FuzzedDataProvider& in) {
  std::u16string text;
  const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, kCellUnits + 2);
  while (text.size() < length && in.remaining_bytes() > 0) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 0xE8) {
      text += kAlphabet[pick % (std::size(kAlphabet) - 1)];
    } else {
      text += static_cast<char16_t>(in.ConsumeIntegralInRange<std::uint16_t>(1, 0xFFFF));
    }
  }
  return text;
}

// What strtod makes of a plain decimal number; nothing where a double cannot
// hold it, and `tiny` for a nonzero number closer to 0 than DBL_MIN.
struct Reading {
  bool beyondRange;
  bool tiny;
  double value;
};
Reading strtodOf(const std::u16string& text) {
  std::string ascii(text.begin(), text.end());
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  const bool outOfRange = errno == ERANGE;
  const bool tiny = outOfRange && std::fabs(value) <= DBL_MIN;
  return {outOfRange && !tiny, tiny, value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::u16string text = in.ConsumeBool() ? consumePlainDecimal(in) : consumeText(in);

  // What the library reads of the cell: up to 16 units, ending at a NUL.
  std::u16string read = text.substr(0, kCellUnits);
  if (const std::size_t nul = read.find(u'\0'); nul != std::u16string::npos) read.resize(nul);
  const std::size_t units = read.size() < kCellUnits ? read.size() + 1 : kCellUnits;
  const auto cell = std::make_unique<char16_t[]>(units);
  std::memcpy(cell.get(), read.data(), read.size() * sizeof(char16_t));
  if (read.size() < kCellUnits) cell[read.size()] = u'\0';

  const double got = StrHepToFloat(cell.get());
  if (std::isinf(got)) violated("an infinite answer", read, got);
  if (!isPlainDecimal(read)) return 0;

  const Reading expected = strtodOf(read);
  if (expected.beyondRange) {
    if (!std::isnan(got)) violated("a number beyond a double's range did not give NaN", read, got);
  } else if (expected.tiny) {
    // Below the normal range: strtod's nearest value, or NaN as beyond the range.
    if (!std::isnan(got) && got != expected.value) violated("not what strtod gives", read, got);
  } else if (got != expected.value) {
    violated("not what strtod gives", read, got);
  }
  return 0;
}
