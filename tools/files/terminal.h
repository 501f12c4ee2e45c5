// Whether output goes to a person: progress lines are rewritten in place on a
// terminal and written as lines elsewhere.
#pragma once

#include <cstdio>

namespace xtal {

// True when the stream writes to a terminal (a console), not to a file or pipe.
bool isTerminal(std::FILE* stream);

}  // namespace xtal
