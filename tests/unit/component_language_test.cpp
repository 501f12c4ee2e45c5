// The language that MakeCompo, ChangeCompo and OpenCompo leave in the shared
// state: nothing at the library's boundary shows it, so it is read here.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "plugin/exports.h"
#include "plugin/plugin_state.h"
#include "test_host.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

std::uint16_t storedLanguage() {
  PluginLock lock;
  return shared().Language;
}

void storeLanguage(std::uint16_t language) {
  PluginLock lock;
  shared().Language = language;
}

TEST(ComponentLanguage, IsStoredBeforeTheIndexIsChecked) {
  hxtest::HostArrayMemory empty(hxtest::TCompoRec::size, 0);
  storeLanguage(9);
  EXPECT_THROW(MakeCompo(0, 0, empty.variable(), 0, 0, 0, 12), std::range_error);
  EXPECT_EQ(storedLanguage(), 12) << "MakeCompo";
  EXPECT_THROW(ChangeCompo(0, 0, 0, empty.variable(), 0, 0, 25), std::range_error);
  EXPECT_EQ(storedLanguage(), 25) << "ChangeCompo";
}

TEST(ComponentLanguage, OpenCompoStampsWithTheStoredLanguage) {
  hxtest::HostArrayMemory components(hxtest::TCompoRec::size, 1);
  storeLanguage(16);
  // No argument of OpenCompo is the language: the unread ones carry others.
  EXPECT_EQ(OpenCompo(9, 0, components.variable(), 10, 12), 0);
  EXPECT_EQ(storedLanguage(), 16);
  std::u16string kindName;
  for (std::size_t i = 0; i < 4; ++i) {
    kindName += hxtest::get<char16_t>(components.record(0), hxtest::TCompoRec::kindName.unit(i));
  }
  EXPECT_EQ(kindName, u"Xtal");
}

}  // namespace
