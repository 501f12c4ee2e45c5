// ImagCompo, DonneCompo and SupImage: handing out the symbol bitmap and
// taking it back. What a handle draws is checked on Windows (win32/); here,
// what every build shares: a new handle per load, and its deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "component_record.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

constexpr std::uint64_t kNoHandleYet = 0x5EED5EED5EED5EED;

TEST(ImagCompo, GivesANewBitmapOnEveryCall) {
  auto* imagCompo = pluginExport<ImagCompoFn>("ImagCompo");
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  std::uint64_t first = kNoHandleYet;
  std::uint64_t second = kNoHandleYet;
  imagCompo(0, &first);
  imagCompo(-1, &second);
  EXPECT_NE(first, kNoHandleYet);
  EXPECT_NE(first, 0u) << "the bitmap did not load";
  EXPECT_NE(second, 0u) << "the bitmap did not load";
  EXPECT_NE(first, second);
  supImage(&first);
  EXPECT_EQ(first, 0u);
  supImage(&second);
  EXPECT_EQ(second, 0u);
}

TEST(SupImage, TakesAZeroHandleQuietly) {
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  std::uint64_t handle = 0;
  EXPECT_EQ(failureOf([&] { supImage(&handle); }), 0u);
  EXPECT_EQ(handle, 0u);
  EXPECT_TRUE(finishesOnOtherThread([&] { supImage(&handle); })) << "the lock was not released";
  EXPECT_EQ(handle, 0u);
}

TEST(DonneCompo, LoadsTheBitmapAndWritesTheGeometryWhenAsked) {
  // The flag slot is 64 bits wide: only its low byte is the boolean.
  using DonneWide = void(void* bitmap, void* record, std::uint64_t setGeometry);
  auto* donneCompo = pluginExport<DonneWide>("DonneCompo");
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  const struct {
    std::uint64_t flag;
    bool writesGeometry;
  } cases[] = {{0, false}, {1, true}, {2, true}, {0xFF, true}, {0xFFFFFF00, false}};
  for (const auto& row : cases) {
    SCOPED_TRACE("setGeometry slot " + std::to_string(row.flag));
    GuardedMemory record(TCompoRec::size);
    std::fill_n(record.data(), TCompoRec::size, std::byte{0xFF});
    std::vector<std::byte> expected = recordBytes(record.data());
    if (row.writesGeometry) putSymbolGeometry(expected.data());
    std::uint64_t handle = kNoHandleYet;

    donneCompo(&handle, record.data(), row.flag);
    EXPECT_NE(handle, kNoHandleYet);
    EXPECT_NE(handle, 0u) << "the bitmap did not load";
    EXPECT_TRUE(sameRecord(record.data(), expected));
    // SupImage takes the lock on another thread: DonneCompo released it.
    EXPECT_TRUE(finishesOnOtherThread([&] { supImage(&handle); }));
    EXPECT_EQ(handle, 0u);
  }
}

}  // namespace
}  // namespace hxtest
