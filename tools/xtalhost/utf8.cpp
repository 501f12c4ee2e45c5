#include "utf8.h"

#include "text/utf.h"

namespace xtalhost {

std::string padded(const std::string& text, std::size_t width) {
  const std::size_t characters = xtal::utf8Characters(text);
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

}  // namespace xtalhost
