/*
 * Words the timeout message that the POSIX and Windows constructors both throw.
 */
#include "files/file_lock.h"

#include "files/bounds.h"

namespace xtal {

std::string FileLock::heldFor(std::chrono::milliseconds limit) const {
  return "another program has held its lock (" + lockPath_ + ") for " + seconds(limit);
}

}  // namespace xtal
