/*
 * Starts a program with posix_spawnp, waits for it and turns its end into one number; it also
 * looks a name up on the PATH without running it. The redirections and the change of folder are
 * queued as file actions, which the child carries out in the order they were added, before the
 * program starts.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "files/file_error.h"
#include "files/interrupt_removal.h"
#include "files/run_program.h"
#include "files/system_reason.h"

extern char** environ;

namespace xtal {

int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const RunOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.noInput) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Both streams share one open file and so one position: neither overwrites what the other
    // wrote.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  // Queued after the output file, so a relative outputFile is resolved in the caller's folder, not
  // in workingFolder.
  if (!options.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
  }
  pid_t child = 0;
  const int started =
      posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself.
  if (started != 0) throw FileError("run", program, systemReason(started));
  const InterruptPassedOn passing(child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw FileError("run", program, systemReason(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by a signal answers as in a shell: SIGKILL (9) gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string findProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    // The last entry has no colon after it, so npos is cut to the length: "/usr/bin:/bin" gives
    // ends 8 and 13, and start 14 then ends the loop.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + program;
    struct stat info {};
    // Folders can carry the execute permission too, hence the test for a regular file.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

}  // namespace xtal
