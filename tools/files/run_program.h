// Another program run by a tool (gnuplot): started without a shell, so that
// no argument is ever read as a command.
#pragma once

#include <string>
#include <vector>

namespace xtal {

// Where a run starts and where its input and output are.
struct RunOptions {
  std::string workingFolder;  // empty: the caller's
  std::string outputFile;     // standard output and error, replaced; empty: the caller's
  bool noInput = false;       // standard input empty, not the caller's
};

// Runs program (a path, or a name looked up on the PATH; on Windows never in
// the current folder) with arguments, and waits for it. Answers its exit
// status; FileError ("cannot run PROGRAM: why") when it cannot be started.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const RunOptions& options = {});

// The file runProgram runs for program: on Windows program.exe in the first
// folder of the PATH that has it or, failing that, program itself without an
// extension (a program of the host system, which Wine runs); elsewhere the
// first executable of that name on the PATH. Empty when there is none.
std::string findProgram(const std::string& program);

}  // namespace xtal
