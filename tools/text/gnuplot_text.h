// Text in a gnuplot script: a string between single quotes, in which only
// the quote itself is special.
#pragma once

#include <string>
#include <string_view>

namespace xtal {

// A control character (below 0x20, or DEL): gnuplot would end the command
// at a line break.
bool holdsControlCharacter(std::string_view text);

// text between single quotes, each quote written twice, a control character
// written as '?': for what a picture only shows (a title). A name gnuplot
// must find is checked with holdsControlCharacter first.
std::string gnuplotQuoted(std::string_view text);

}  // namespace xtal
