// The program: reads and fits the files, then writes what the command line
// asks for.
#pragma once

#include "xtalfit/command_line.h"

namespace xtalfit {

// Runs the checked command line; answers the exit status. Messages go to
// standard error as "xtalfit: what: why"; the report goes to standard output
// or --output. A file that cannot be read or fitted is named with its reason
// on standard error and in the report, which lists the others as usual, and
// the status is then xtal::kBadInput; the plot, deck and catalogue entry of a file
// are made only when it fitted. When an output cannot be made, none is.
int runCommandLine(const CommandLine& line);

// parseCommandLine, then runCommandLine.
int xtalfitMain(const std::vector<std::string>& arguments);

}  // namespace xtalfit
