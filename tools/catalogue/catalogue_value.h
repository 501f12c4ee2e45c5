// A numeric value as a catalogue file writes it.
#pragma once

#include <optional>
#include <string_view>

namespace xtal {

// A plain decimal number with optional XML whitespace around it: an optional
// sign, digits with an optional point (at least one digit, at most 100
// characters before the exponent), an optional exponent. No scale factors, no
// decimal comma, no inf or nan; none also beyond the range of a double.
std::optional<double> readCatalogueValue(std::u16string_view text);

// The text without the XML whitespace around it.
std::u16string_view trimmedXmlSpace(std::u16string_view text);

}  // namespace xtal
