// The stored language after a text look-up: state that does not show at the
// library's boundary, so it is tested on the core itself.
#include <gtest/gtest.h>

#include "plugin/plugin_state.h"
#include "text/local_text.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

TEST(LocalText, StoresEnglishWhenTheLanguageIsNotSupported) {
  for (std::uint16_t language : {0, 3, 8, 1033}) {
    PluginLock lock;
    shared().Language = language;
    EXPECT_EQ(hx::text::LocalText(hx::text::parameterName), u"Tolerance;");
    EXPECT_EQ(shared().Language, 9) << "from " << language;
  }
}

TEST(LocalText, KeepsASupportedLanguage) {
  PluginLock lock;
  shared().Language = 25;
  EXPECT_EQ(hx::text::LocalText(hx::text::catalogueHeading), u"PКварцевые;");
  EXPECT_EQ(shared().Language, 25);
}

TEST(LocalText, TextOneIsEmptyInEveryLanguage) {
  PluginLock lock;
  for (std::uint16_t language : {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57}) {
    shared().Language = language;
    EXPECT_TRUE(hx::text::LocalText(1).empty()) << language;
    EXPECT_EQ(shared().Language, language);
  }
}

}  // namespace
