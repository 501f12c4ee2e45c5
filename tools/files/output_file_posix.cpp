// Files and programs on POSIX systems.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.h"

// Replaces files by way of a temporary one: write() or stream() fills a mkstemp file beside the
// target, finish() syncs and closes it, and commit() calls finish() and then renames it over the
// target. write() only notes a failure in failed_, which finish() turns into a FileError, so
// errors surface no sooner than that. The remaining functions read, test and compare files through
// descriptors and stat, or start a program with posix_spawnp, which is handed environ as the
// child's environment.
extern char** environ;

namespace xtal {

namespace {

std::string cannot(const char* what, const std::string& path, int error) {
  return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

// "out/a.xml" gives "out", "/a.xml" gives "/" and "a.xml" gives ".", so commit() has a folder to
// open in each case.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // mkstemp's name in the target's folder, so that the rename stays on one
  // file system.
  std::string pattern = path_ + ".partial-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw FileError(cannot("write", path_, errno));
  // mkstemp makes the file readable by its owner only: a file that replaces
  // another keeps the permissions of the one it replaces, a new one gets
  // those any new file would.
  struct stat target {};
  if (stat(path_.c_str(), &target) == 0) {
    fchmod(fd, target.st_mode & 07777);
  } else {
    // The mask can only be read by setting it, hence the second call to put it back. A mask of 022
    // gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  temporary_ = pattern;
  file_ = fdopen(fd, "wb");
  // A constructor that throws gets no destructor call, so the descriptor and the file are cleared
  // away here, with errno saved first.
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary_.c_str());
    throw FileError(cannot("write", path_, error));
  }
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void OutputFile::finish() {
  if (file_ == nullptr) return;
  // The order matters: fflush hands the C buffer to the system, and only then can fsync bring
  // those bytes to the disk.
  const bool flushed =
      !failed_ && std::ferror(file_) == 0 && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  // Null marks the file as finished: a second finish() returns at once and the destructor does not
  // close it again.
  file_ = nullptr;
  if (!flushed || !closed) throw FileError(cannot("write", path_, error ? error : EIO));
}

void OutputFile::commit() {
  finish();
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw FileError(cannot("write", path_, errno));
  }
  committed_ = true;
  // The rename itself reaches the disk with the folder.
  const int folder = open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
  // The target is already replaced here, so a folder that cannot be opened is no error.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

std::string readWholeFile(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw FileError(cannot("read", path, errno));
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw FileError("cannot read " + path + ": not a file");
  }
  std::string bytes;
  char chunk[1 << 16];
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      throw FileError(cannot("read", path, error));
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    // Checked after each chunk, so bytes outgrows limit by at most 65536; a file of exactly limit
    // bytes passes.
    if (bytes.size() > limit) {
      close(fd);
      throw FileError("cannot read " + path + ": larger than " + std::to_string(limit >> 20) +
                      " MiB");
    }
  }
  close(fd);
  return bytes;
}

bool pathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool isFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (started != 0) throw FileError(cannot("run", program, started));
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw FileError(cannot("run", program, errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by signal 9 answers 137, as shells report it.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace xtal
