// Text set in the columns of a table for a person to read: widths are counted
// in characters, not bytes, so that "Ω" or "µ" takes one place like "x".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xtal {

// UTF-8 text followed by spaces up to `width` characters; text of `width`
// characters or more as it is.
std::string padded(std::string_view text, std::size_t width);

}  // namespace xtal
