/*
 * Asks isatty about the descriptor beneath the stream; 1 means a terminal.
 */
#include <unistd.h>

#include "files/terminal.h"

namespace xtal {

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace xtal
