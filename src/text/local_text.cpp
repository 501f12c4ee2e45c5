/*
 * Maps a language and a text index to one string resource number and loads that string, after
 * replacing an unsupported language with English.
 */
#include "text/local_text.h"

#include <algorithm>
#include <iterator>

#include "checks/checked.h"
#include "platform/platform.h"

namespace hx::text {
namespace {

// Windows primary language identifiers of the languages the texts exist in.
constexpr std::uint16_t kSupportedLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};

}  // namespace

std::uint16_t textLanguage(std::uint16_t language) {
  const bool supported = std::find(std::begin(kSupportedLanguages), std::end(kSupportedLanguages),
                                   language) != std::end(kSupportedLanguages);
  return supported ? language : kFallbackLanguage;
}

std::u16string_view LocalText(std::uint16_t language, std::uint16_t index) {
  // Each language owns a block of 1000 ids: index 3 in language 9 is 9003, while index 1000 would
  // reach 10000, the first id of language 10.
  const auto id =
      checks::checkedAdd<std::int32_t>(std::int32_t{textLanguage(language)} * 1000, index);
  return platform::loadString(static_cast<std::uint32_t>(id));
}

}  // namespace hx::text
