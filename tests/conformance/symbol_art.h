// The symbol bitmap "LXtal" as the host expects it, built here from its pixel
// art and palette rather than read from the library's resource file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hxtest {

// Rows from the top: M magenta (the background), K black, W white.
inline const std::string kSymbolRows[16] = {
    "MMMMMMMKKMMMMMMM", "MMMMMMMKKMMMMMMM", "MKKKKKKKKKKKKKKM", "MMMMMMMMMMMMMMMM",
    "MKKKKKKKKKKKKKKM", "MKWWWWWWWWWWWWKM", "MKWWWWWWWWWWWWKM", "MKWWWWWWWWWWWWKM",
    "MKWWWWWWWWWWWWKM", "MKWWWWWWWWWWWWKM", "MKWWWWWWWWWWWWKM", "MKKKKKKKKKKKKKKM",
    "MMMMMMMMMMMMMMMM", "MKKKKKKKKKKKKKKM", "MMMMMMMKKMMMMMMM", "MMMMMMMKKMMMMMMM",
};

// The 16-colour palette as RGB, by index.
constexpr std::uint32_t kSymbolPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

inline std::uint8_t symbolPaletteIndex(char letter) {
  return letter == 'K' ? 0 : letter == 'W' ? 15 : 13;
}

// The pixel art letter of an RGB colour; '?' for a colour the symbol does not use.
inline char symbolLetter(std::uint32_t rgb) {
  return rgb == 0x000000 ? 'K' : rgb == 0xFFFFFF ? 'W' : rgb == 0xFF00FF ? 'M' : '?';
}

// The 232-byte DIB: a 40-byte header, the palette stored blue, green, red, 0,
// then 16 rows of 8 bytes, bottom row first, left pixel in the high nibble.
inline std::vector<std::uint8_t> expectedSymbolDib() {
  std::vector<std::uint8_t> dib;
  auto add32 = [&dib](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) dib.push_back(std::uint8_t(value >> shift));
  };
  add32(40);          // header size
  add32(16);          // width
  add32(16);          // height: positive, bottom row first
  add32(0x00040001);  // 1 plane, 4 bits per pixel
  add32(0);           // uncompressed
  add32(128);         // image size
  add32(0);           // horizontal resolution
  add32(0);           // vertical resolution
  add32(0);           // colours used
  add32(0);           // colours important
  for (const std::uint32_t rgb : kSymbolPalette) {
    dib.insert(dib.end(), {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0});
  }
  for (int row = 15; row >= 0; --row) {
    for (int column = 0; column < 16; column += 2) {
      dib.push_back(std::uint8_t(symbolPaletteIndex(kSymbolRows[row][column]) << 4 |
                                 symbolPaletteIndex(kSymbolRows[row][column + 1])));
    }
  }
  return dib;
}

}  // namespace hxtest
