// The symbol bitmap as Windows sees it: the raw resource in HepXtal.dll, and
// what a handle from ImagCompo draws. Windows only: the portable build has no
// resources to find and its handles cannot be drawn.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../symbol_art.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

HMODULE pluginModule() { return reinterpret_cast<HMODULE>(plugin().handle()); }

TEST(SymbolBitmapResource, IsThe232ByteDibOfThePixelArt) {
  const std::vector<std::uint8_t> expected = expectedSymbolDib();
  ASSERT_EQ(expected.size(), 232u);
  // Resource names compare without regard to case.
  for (const wchar_t* name : {L"LXtal", L"LXTAL", L"lxtal"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    HRSRC found = FindResourceW(pluginModule(), name, MAKEINTRESOURCEW(2));  // RT_BITMAP
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(SizeofResource(pluginModule(), found), 232u);
    HGLOBAL loaded = LoadResource(pluginModule(), found);
    ASSERT_NE(loaded, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    }
  }
}

// The rows a bitmap draws, top row first, as pixel art letters ('?' for a
// colour the symbol does not use); empty when the handle is not a 16 x 16
// bitmap.
std::vector<std::string> drawnRows(std::uint64_t handle) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(handle);
  BITMAP shape{};
  if (GetObjectW(bitmap, sizeof shape, &shape) != sizeof shape) return {};
  if (shape.bmWidth != 16 || shape.bmHeight != 16) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(16 * 16);
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, 16, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (lines != 16) return {};
  std::vector<std::string> rows(16);
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      rows[row] += symbolLetter(pixels[row * 16 + column] & 0xFFFFFF);
    }
  }
  return rows;
}

void expectDrawsTheSymbol(std::uint64_t handle) {
  const std::vector<std::string> rows = drawnRows(handle);
  ASSERT_EQ(rows.size(), 16u) << "not a drawable 16 x 16 bitmap";
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(rows[row], kSymbolRows[row]) << "row " << row;
  }
}

TEST(SymbolBitmap, HandlesOfBothLoadersDrawThePixelArt) {
  auto* imagCompo = pluginExport<ImagCompoFn>("ImagCompo");
  auto* donneCompo = pluginExport<DonneCompoFn>("DonneCompo");
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  std::vector<std::uint8_t> record(TCompoRec::size);
  std::uint64_t handles[2] = {};
  imagCompo(0, &handles[0]);
  donneCompo(&handles[1], record.data(), 0);
  for (std::uint64_t& handle : handles) {
    SCOPED_TRACE(&handle == &handles[0] ? "ImagCompo" : "DonneCompo");
    EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(handle)), static_cast<DWORD>(OBJ_BITMAP));
    expectDrawsTheSymbol(handle);
    supImage(&handle);
  }
}

TEST(SupImage, DeletesOneBitmapAndLeavesTheOtherDrawable) {
  auto* imagCompo = pluginExport<ImagCompoFn>("ImagCompo");
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  imagCompo(0, &first);
  imagCompo(0, &second);
  ASSERT_NE(first, second);
  const std::uint64_t deleted = first;
  supImage(&first);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(deleted)), 0u) << "the bitmap still exists";
  expectDrawsTheSymbol(second);
  supImage(&second);
}

}  // namespace
}  // namespace hxtest
