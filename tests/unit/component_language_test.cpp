// The language that MakeCompo, ChangeCompo and OpenCompo leave in the shared
// state: nothing at the library's boundary shows it, so it is read here.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "plugin/exports.h"
#include "plugin/plugin_state.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

// A host array of `count` zeroed component records.
class Components {
 public:
  explicit Components(std::int64_t count)
      : block_(sizeof count + 6680 * static_cast<std::size_t>(count)) {
    std::memcpy(block_.data(), &count, sizeof count);
    first_ = block_.data() + sizeof count;
  }
  const void* variable() const { return &first_; }
  const unsigned char* record(std::size_t i) const { return first_ + 6680 * i; }

 private:
  std::vector<unsigned char> block_;
  unsigned char* first_;
};

std::uint16_t storedLanguage() {
  PluginLock lock;
  return shared().Language;
}

void storeLanguage(std::uint16_t language) {
  PluginLock lock;
  shared().Language = language;
}

TEST(ComponentLanguage, IsStoredBeforeTheIndexIsChecked) {
  const Components empty(0);
  storeLanguage(9);
  EXPECT_THROW(MakeCompo(0, 0, empty.variable(), 0, 0, 0, 12), std::range_error);
  EXPECT_EQ(storedLanguage(), 12) << "MakeCompo";
  EXPECT_THROW(ChangeCompo(0, 0, 0, empty.variable(), 0, 0, 25), std::range_error);
  EXPECT_EQ(storedLanguage(), 25) << "ChangeCompo";
}

TEST(ComponentLanguage, OpenCompoStampsWithTheStoredLanguage) {
  const Components components(1);
  storeLanguage(16);
  // No argument of OpenCompo is the language: the unread ones carry others.
  EXPECT_EQ(OpenCompo(9, 0, components.variable(), 10, 12), 0);
  EXPECT_EQ(storedLanguage(), 16);
  char16_t kindName[4];
  std::memcpy(kindName, components.record(0) + 6, sizeof kindName);
  EXPECT_EQ(std::u16string(kindName, 4), u"Xtal");
}

}  // namespace
