// Another program run by a tool (gnuplot): started without a shell, so that
// no argument is ever read as a command.
#pragma once

#include <string>
#include <vector>

namespace xtal {

// Runs program (looked up on the PATH; on Windows never in the current
// folder) with arguments, and waits for it. Answers its exit status;
// FileError ("cannot run PROGRAM: why") when it cannot be started.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace xtal
