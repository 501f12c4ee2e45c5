// The program: reads and fits the files, then writes what the command line
// asks for.
#pragma once

#include "command_line.h"

namespace xtalfit {

// Runs the checked command line; answers the exit status. Messages go to
// standard error as "xtalfit: what: why"; the report goes to standard output
// or --output. Nothing is written when a file cannot be read or fitted.
int runCommandLine(const CommandLine& line);

// parseCommandLine, then runCommandLine.
int xtalfitMain(const std::vector<std::string>& arguments);

}  // namespace xtalfit
