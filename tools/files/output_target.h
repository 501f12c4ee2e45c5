// What a path names as an output, asked before anything is written to it: a
// file to be replaced whole, written through every link to it, or a stream
// (a FIFO, a terminal, a device, a descriptor of this process such as
// /dev/stdout) to be written as it is and never replaced. Paths are UTF-8.
#pragma once

#include <string>

namespace xtal {

struct OutputTarget {
  enum class Kind {
    File,    // a regular file, or none yet: made beside it and renamed over it
    Stream,  // written in place at the end; the node itself stays
  };
  Kind kind = Kind::File;
  // File: the path with every link followed, whose folder receives the
  // temporary file. Stream: the path to open.
  std::string path;
  bool exists = false;  // File: there is a file to replace
  bool pipe = false;    // Stream: a FIFO or pipe, whose reader may keep the writer waiting
  int descriptor = -1;  // Stream (POSIX): the descriptor of this process it names, or -1
};

// The target of path. FileError ("cannot write PATH: why") for what cannot be
// written: a folder, a socket, a block device, a loop of links, a file that
// is read-only or that this user may not write.
OutputTarget outputTarget(const std::string& path);

}  // namespace xtal
