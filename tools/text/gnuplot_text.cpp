#include "text/gnuplot_text.h"

namespace xtal {
namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

bool holdsControlCharacter(std::string_view text) {
  for (char c : text) {
    if (isControl(c)) return true;
  }
  return false;
}

std::string gnuplotQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += isControl(c) ? '?' : c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace xtal
