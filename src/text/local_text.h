// Localized texts of the library, looked up by index in a language.
#pragma once

#include <cstdint>
#include <string_view>

namespace hx::text {

// The catalogue heading's text index, tagged "P" (the parameter's texts are
// named by its row).
inline constexpr std::uint16_t kCatalogueHeading = 0;

// English, the language used when the host's language is not supported.
inline constexpr std::uint16_t kFallbackLanguage = 9;

// `language` when the texts exist in it, otherwise English.
std::uint16_t textLanguage(std::uint16_t language);

// The text `index` in textLanguage(language); an index without a text
// yields the empty text.
std::u16string_view LocalText(std::uint16_t language, std::uint16_t index);

}  // namespace hx::text
