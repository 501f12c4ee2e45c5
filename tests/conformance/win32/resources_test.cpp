// The resources compiled into HepXtal.dll, read back with the Windows API.
// Windows only: the portable build carries the same texts in its own table.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "../localized_texts.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

// Reads the string table and the version block out of the loaded plug-in and compares them with
// the shared localized texts and fixed version values. The lookups start from the plug-in's module
// handle, so the resources come from its DLL and not from the test program.
HMODULE pluginModule() { return reinterpret_cast<HMODULE>(plugin().handle()); }

// The buffer starts full of #, so the text ends in the right place only if LoadStringW writes the
// terminator. bufferSize must be above 0, since 0 makes the call store a pointer instead of text.
std::u16string loadString(UINT id, int bufferSize, int* length) {
  std::vector<wchar_t> buffer(bufferSize + 1, L'#');
  *length = LoadStringW(pluginModule(), id, buffer.data(), bufferSize);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

TEST(Resources, StringTableHoldsEveryLocalizedText) {
  for (const LocalizedTexts& row : kLocalizedTexts) {
    SCOPED_TRACE(row.name);
    const std::pair<int, const std::u16string*> texts[] = {
        {0, &row.heading}, {2, &row.parameterName}, {3, &row.unit}};
    for (const auto& [index, expected] : texts) {
      // Language 9, for example, has its heading at 9000, its parameter name at 9002 and its unit
      // at 9003.
      const UINT id = row.language * 1000 + index;
      int length = 0;
      EXPECT_EQ(loadString(id, 256, &length), *expected) << "id " << id;
      EXPECT_EQ(length, static_cast<int>(expected->size())) << "id " << id;
      // A buffer size of 0 answers a pointer into the resource itself.
      const wchar_t* direct = nullptr;
      const int directLength =
          LoadStringW(pluginModule(), id, reinterpret_cast<LPWSTR>(&direct), 0);
      // Stops on a wrong length, because text inside the resource need not end in a NUL and the
      // next line reads exactly that many units.
      ASSERT_EQ(directLength, static_cast<int>(expected->size())) << "id " << id;
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(direct), directLength), *expected);
    }
    int length = -1;
    EXPECT_EQ(loadString(row.language * 1000 + 1, 256, &length), u"");
    EXPECT_EQ(length, 0) << "text 1 exists";
  }
}

TEST(Resources, LoadStringCutsToTheBufferSize) {
  // The size includes the terminator: 5 gives PQua, 8 loses the last unit and 9 is just enough for
  // all eight.
  for (const int size : {2, 5, 8, 9}) {
    SCOPED_TRACE(size);
    int length = 0;
    const std::u16string text = loadString(9000, size, &length);
    EXPECT_EQ(text, std::u16string(u"PQuartz;").substr(0, size - 1));
    EXPECT_EQ(length, static_cast<int>(text.size()));
  }
}

TEST(Resources, VersionBlockNamesADllOfVersion16) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(pluginModule(), path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // VerQueryValueW returns pointers into block, so block must stay alive and unchanged while they
  // are used.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The major version is in the high word and the minor in the low one.
  EXPECT_EQ(fixed->dwFileVersionMS, (16u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (16u << 16) | 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  wchar_t* product = nullptr;
  UINT productLength = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &productLength));
  EXPECT_EQ(std::wstring(product), L"HepXtal");
  wchar_t* version = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                             reinterpret_cast<void**>(&version), &productLength));
  EXPECT_EQ(std::wstring(version), L"16.0");
}

}  // namespace
}  // namespace hxtest
