// Files read whole by the host-side tools, with their size bounded before a
// byte is read. Paths are UTF-8.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace xtal {

// What a reader takes besides a regular file.
struct ReadOptions {
  // A FIFO or pipe read as a stream until its writer closes it, within the
  // size limit; false: refused like a device.
  bool streams = false;
  // The longest a stream may keep silent (no writer yet, or one that writes
  // nothing) before the read is refused.
  std::chrono::milliseconds silence = std::chrono::seconds(10);
};

// The whole file at path. Refused with FileError ("cannot open PATH: why",
// "cannot read PATH: why"): a file that cannot be opened; a folder, device or
// socket, and a FIFO unless streams are taken; a file larger than limit
// bytes, told by its size before it is read, or a stream once it has passed
// limit. Never blocks beyond options.silence; at most about limit bytes are
// held at a time, and twice that while a stream's pieces are joined.
std::string readWholeFile(const std::string& path, std::size_t limit,
                          const ReadOptions& options = {});

}  // namespace xtal
