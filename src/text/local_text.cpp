#include "text/local_text.h"

#include <algorithm>
#include <iterator>

#include "checks/checked.h"
#include "platform/platform.h"
#include "plugin/plugin_state.h"

namespace hx::text {
namespace {

// Windows primary language identifiers of the languages the texts exist in.
constexpr std::uint16_t supportedLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};

}  // namespace

bool isSupportedLanguage(std::uint16_t language) {
  return std::find(std::begin(supportedLanguages), std::end(supportedLanguages), language) !=
         std::end(supportedLanguages);
}

std::u16string_view LocalText(std::uint16_t index) {
  std::uint16_t& language = plugin::shared().Language;
  if (!isSupportedLanguage(language)) language = fallbackLanguage;
  const auto id = checks::checkedAdd<std::int32_t>(std::int32_t{language} * 1000, index);
  return platform::loadString(static_cast<std::uint32_t>(id));
}

}  // namespace hx::text
