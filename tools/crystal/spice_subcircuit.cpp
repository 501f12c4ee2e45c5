/*
 * Builds the deck text by concatenation: crystalSubcircuit() lays out four elements,
 * spiceSubcircuit() writes them between .subckt and .ends, and spiceNumber() formats each value.
 * Names go in as given, so free text has to pass through spiceSubcircuitName() first.
 */
#include "crystal/spice_subcircuit.h"

#include <cstdint>
#include <cstdio>

#include "text/decimal_number.h"

namespace xtal {
namespace {

constexpr std::size_t kReadableLength = 40;

bool asciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// FNV-1a, 32 bits: the same text gives the same name on every machine.
std::uint32_t textHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the name
  // would differ between platforms.
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// A '_' is added only after a letter or digit, so leading and repeated ones vanish, and one left
// at the end is trimmed: "_a" gives "a", "a__b" gives "a_b".
std::string readablePart(std::string_view text) {
  std::string readable;
  for (std::size_t i = 0; i < text.size() && readable.size() < kReadableLength; ++i) {
    if (asciiAlphanumeric(text[i])) {
      readable += text[i];
    } else if (!readable.empty() && readable.back() != '_') {
      readable += '_';
    }
  }
  while (!readable.empty() && readable.back() == '_') readable.pop_back();
  return readable;
}

bool hasCapital(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

std::string spiceNumber(double value) { return shortestDecimal(value); }

std::string spiceSubcircuitName(std::string_view text) {
  const std::string readable = readablePart(text);
  // '_' maps to itself, so "a_b" returns unchanged; "a b" has the same readable part but differs
  // from it, and takes the hash.
  if (!readable.empty() && readable == text && !hasCapital(text)) return readable;
  char hash[16];
  std::snprintf(hash, sizeof hash, "_%08x", static_cast<unsigned>(textHash(text)));
  return (readable.empty() ? std::string("xtal") : readable) + hash;
}

std::string spiceSubcircuit(std::string_view name, std::string_view pin1, std::string_view pin2,
                            const std::vector<SpiceElement>& elements) {
  std::string text = ".subckt ";
  text.append(name).append(" ").append(pin1).append(" ").append(pin2).append("\n");
  for (const SpiceElement& element : elements) {
    text += element.name + " " + element.nodes[0] + " " + element.nodes[1] + " " +
            spiceNumber(element.value) + "\n";
  }
  text.append(".ends ").append(name).append("\n");
  return text;
}

std::string crystalSubcircuit(std::string_view name, const Crystal& crystal) {
  return spiceSubcircuit(name, "1", "2",
                         {{"R1", {"1", "m1"}, crystal.r1Ohm},
                          {"L1", {"m1", "m2"}, crystal.l1H},
                          {"C1", {"m2", "2"}, crystal.c1F},
                          {"C0", {"1", "2"}, crystal.c0F}});
}

}  // namespace xtal
