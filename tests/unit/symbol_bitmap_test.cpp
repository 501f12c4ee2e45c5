// The portable build's symbol bitmap: a handle is the caller's own copy of the
// DIB compiled in from resources/LXtal.bmp. The conformance suite cannot look
// behind such a handle, so its bytes are checked here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../conformance/symbol_art.h"
#include "platform/platform.h"

namespace {

using hx::platform::Handle;

TEST(PortableSymbolBitmap, EachLoadIsANewCopyOfThePixelArt) {
  const std::vector<std::uint8_t> expected = hxtest::expectedSymbolDib();
  const Handle first = hx::platform::loadSymbolBitmap();
  const Handle second = hx::platform::loadSymbolBitmap();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  for (const Handle handle : {first, second}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(handle);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + expected.size()), expected);
  }
  hx::platform::deleteBitmap(first);
  const auto* remaining = reinterpret_cast<const std::uint8_t*>(second);
  EXPECT_EQ(std::memcmp(remaining, expected.data(), expected.size()), 0);
  hx::platform::deleteBitmap(second);
  hx::platform::deleteBitmap(0);
}

}  // namespace
