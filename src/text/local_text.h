// Localized texts of the library, looked up by index in the current Language.
#pragma once

#include <cstdint>
#include <string_view>

namespace hx::text {

// Text indexes.
inline constexpr std::uint16_t catalogueHeading = 0;  // tagged "P"
inline constexpr std::uint16_t parameterName = 2;
inline constexpr std::uint16_t parameterUnit = 3;

// English, the language used when the host's language is not supported.
inline constexpr std::uint16_t fallbackLanguage = 9;

bool isSupportedLanguage(std::uint16_t language);

// The text `index` in Language; Language becomes 9 first when it is not one of
// the supported codes. An index without a text yields the empty text.
// Caller holds PluginLock.
std::u16string_view LocalText(std::uint16_t index);

}  // namespace hx::text
