/*
 * Asks the C runtime's _isatty, whose yes is nonzero, not necessarily 1.
 */
#include <io.h>

#include "files/terminal.h"

namespace xtal {

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace xtal
