/*
 * Asks stat, which follows links, so a link to a folder counts as one; device and inode numbers
 * together identify a file.
 */
#include <sys/stat.h>

#include "files/path_status.h"

namespace xtal {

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

}  // namespace xtal
