// The language of the texts, and the language an export stores when it looks
// a text up: state that does not show at the library's boundary, so it is
// tested on the core itself.
#include <gtest/gtest.h>

#include "parameters/tolerance.h"
#include "plugin/plugin_state.h"
#include "text/local_text.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

TEST(TextLanguage, IsStoredAsEnglishWhenTheLanguageIsNotSupported) {
  for (std::uint16_t language : {0, 3, 8, 1033}) {
    PluginLock lock;
    shared().Language = language;
    const std::uint16_t textLanguage = shared().textLanguage();
    EXPECT_EQ(textLanguage, 9) << "from " << language;
    EXPECT_EQ(shared().Language, 9) << "from " << language;
    EXPECT_EQ(hx::text::LocalText(language, hx::parameters::kTolerance.nameText), u"Tolerance;");
  }
}

TEST(TextLanguage, KeepsASupportedLanguage) {
  PluginLock lock;
  shared().Language = 25;
  EXPECT_EQ(shared().textLanguage(), 25);
  EXPECT_EQ(shared().Language, 25);
  EXPECT_EQ(hx::text::LocalText(25, hx::text::kCatalogueHeading), u"PКварцевые;");
}

TEST(LocalText, TextOneIsEmptyInEveryLanguage) {
  for (std::uint16_t language : {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57}) {
    EXPECT_TRUE(hx::text::LocalText(language, 1).empty()) << language;
  }
}

}  // namespace
