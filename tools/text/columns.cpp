/*
 * Pads table cells, comparing before it subtracts so that the unsigned difference cannot wrap.
 */
#include "text/columns.h"

#include "text/utf.h"

namespace xtal {

std::string padded(std::string_view text, std::size_t width) {
  const std::size_t characters = utf8Characters(text);
  std::string out(text);
  if (characters < width) out.append(width - characters, ' ');
  return out;
}

}  // namespace xtal
